// Quenlo's status window: hidden while mail goes out, it comes forward with
// the text of a failure; a button opens the form for sending one mail by
// hand.
#pragma once

#include "agents/common/gui/AgentStatusWindow.h"

class MailFormWindow;

class QuenloStatusWindow : public AgentStatusWindow {
    Q_OBJECT

public:
    explicit QuenloStatusWindow(QWidget* parent = nullptr);

    // The manual form, made on first use.
    MailFormWindow* MailForm();
    void ShowMailForm();

private:
    MailFormWindow* m_form = nullptr;
};
