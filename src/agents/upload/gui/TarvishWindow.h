// Tarvish's status window: the agents' base with a button that opens the
// form for an upload by hand.
#pragma once

#include "agents/common/gui/AgentStatusWindow.h"

class TarvishUploadForm;

class TarvishWindow : public AgentStatusWindow {
    Q_OBJECT

public:
    explicit TarvishWindow(QWidget* parent = nullptr);
    ~TarvishWindow() override;

    // Opens the form (made on first use) and brings it to the front.
    TarvishUploadForm* OpenUploadForm();

private:
    TarvishUploadForm* m_form = nullptr;
};
