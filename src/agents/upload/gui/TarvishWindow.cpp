// The status window of the upload agent; the failure text comes from the
// controller through SetTarvishFailureReport (see main.cpp).
#include "agents/upload/gui/TarvishWindow.h"

#include "agents/upload/gui/TarvishUploadForm.h"

#include <QPushButton>
#include <QVBoxLayout>

TarvishWindow::TarvishWindow(QWidget* parent) : AgentStatusWindow(tr("Tarvish"), parent)
{
    auto* open = new QPushButton(tr("Upload a File…"), Body());
    open->setObjectName("openUploadForm");
    connect(open, &QPushButton::clicked, this, [this] { OpenUploadForm(); });
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(open, 0, Qt::AlignLeft);
}

TarvishWindow::~TarvishWindow()
{
    delete m_form;
}

TarvishUploadForm* TarvishWindow::OpenUploadForm()
{
    if (!m_form)
        m_form = new TarvishUploadForm;
    m_form->show();
    m_form->raise();
    m_form->activateWindow();
    return m_form;
}
