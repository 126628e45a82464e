// What the sheet tests share: preferences in a scratch folder, a finder whose
// answers the test gives when it wants, and a way to act on the next modal
// sheet or box while the function that shows it waits.
#pragma once

#include "dialogs/FeedFinder.h"
#include "dialogs/SheetParams.h"
#include "platform/SecretStore.h"
#include "support/ScratchSpace.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The preferences file lives in a scratch folder; the remembered choices
// are read again from it, as at the start of a run.
class SheetTest : public testing::Test {
protected:
    SheetTest() : m_config("XDG_CONFIG_HOME", m_folder.Path().string())
    {
        ForgetSheetChoices();
        SearchKeyword().clear();
        SetSecretBackend(SecretBackend::kFile); // the scratch folder's file, never a keyring
    }
    ~SheetTest() override
    {
        ForgetSheetChoices();
        SetSecretBackend(std::nullopt);
    }

    ScratchFolder m_folder;
    ScopedVariable m_config;
};

// Records each search; the test answers it with Answer.
class ScriptedFinder : public FeedFinder {
public:
    struct Search {
        std::string address;
        bool bareHost = false;
    };

    void Find(std::string_view address, bool bareHost, Done done) override
    {
        searches.push_back({std::string(address), bareHost});
        m_done = std::move(done);
    }
    void Cancel() override
    {
        ++cancels;
        m_done = nullptr;
    }
    bool IsRunning() const { return bool(m_done); }
    void Answer(OSStatus status, const std::vector<FoundFeed>& feeds, const std::string& message = "")
    {
        ASSERT_TRUE(m_done) << "no search runs";
        Done done = std::move(m_done);
        m_done = nullptr;
        done(status, feeds, message);
    }

    std::vector<Search> searches;
    int cancels = 0;

private:
    Done m_done;
};

// Acts on the modal dialogs that show while it lives, one act each, in
// order; each act ends its dialog (or leaves it for the test to end).
class ModalScript {
public:
    explicit ModalScript(std::vector<std::function<void(QDialog*)>> acts) : m_acts(std::move(acts))
    {
        QTimer::singleShot(0, &m_context, [this] { Poll(); });
    }
    size_t acted = 0;

private:
    void Poll()
    {
        if (acted == m_acts.size())
            return;
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog->property("scripted").toBool()) {
            QTimer::singleShot(10, &m_context, [this] { Poll(); });
            return;
        }
        dialog->setProperty("scripted", true);
        m_acts[acted++](dialog);
        QTimer::singleShot(10, &m_context, [this] { Poll(); });
    }

    std::vector<std::function<void(QDialog*)>> m_acts;
    QObject m_context;
};
