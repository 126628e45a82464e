// The info windows' fixture: the viewer window over three feeds of a local
// site (two of them fetched), with a folder, a mail account, a search feed
// and a keyword list added to its tree, and helpers that reach an info
// window's controls by name, close it as the user does and read the saved
// subscriptions file back.
#pragma once

#include "ViewerTestSupport.h"

#include "dialogs/InfoWindows.h"
#include "model/SubscriptionsFile.h"
#include "settings/CurrentSettings.h"
#include "viewer/SubscriptionPaneModel.h"
#include "viewer/ViewerOperations.h"
#include "window/SubscriptionPane.h"
#include "window/ViewerWindow.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class InfoWindowTest : public ViewerCoreTest {
protected:
    void SetUp() override
    {
        WriteSubscriptions({{"Harbour", fSite.URL("/harbour.rss"), kCheckManual},
                            {"Tides", fSite.URL("/tides.rss"), kCheckManual},
                            {"Ferries", fSite.URL("/ferries.rss"), kCheckManual}});
        fSite.ServeDocument("/harbour.rss", RssDocument("Harbour", {"Quay repaired", "Crane arrives"}));
        fSite.ServeDocument("/tides.rss", RssDocument("Tides", {"Spring tide"}));
        fSite.ServeDocument("/ferries.rss", RssDocument("Ferries", {"Timetable"}));
        fSite.ServeDocument("/moved.rss", RssDocument("Harbour", {"Quay repaired", "Moved news"}));
        LoadSettings();
        fShell = OpenViewerWindow();
        fViewer = GetViewerState();
        fWindow = GetViewerWindow();
        ASSERT_NE(fWindow, nullptr);
        for (const char* name : {"Harbour", "Tides"})
            ASSERT_EQ(Fetch(name), 0);
        fFolder = AddFolderToViewer(fViewer, "Coast");
        fKeywords = AddKeywordListToViewer(fViewer, "harbour");
        fMail = AddNode(kSiteTypePOP, "Letters", [](SubscriptionList& n) {
            n.accessURL = "pop.example.org";
            n.account = "reader";
        });
        fSearch = AddNode(kSiteTypeRSS, "Lighthouses", [](SubscriptionList& n) {
            n.flags = kSubscriptionFlagSearch;
            n.description = "lighthouse keeper";
            n.account = "Coast Search";
            n.accessURL = "http://127.0.0.1:1/search?q=lighthouse";
        });
        fWindow->show();
    }
    void TearDown() override
    {
        CloseAllInfoWindows();
        if (fShell)
            fShell->Close();
        fShell.reset();
        fViewer = nullptr;
        ViewerCoreTest::TearDown();
    }

    template <typename Fill> uint32_t AddNode(SiteType kind, const char* name, Fill fill)
    {
        SubscriptionList node;
        node.siteType = kind;
        node.name = name;
        node.orderID = MaximumSubscriptionsOrder(fViewer->subscriptions) + 1;
        fill(node);
        fViewer->subscriptions = AddSubscriptionList(fViewer->subscriptions, node);
        return node.sid;
    }

    QWidget* OpenInfo(std::string_view name) { return OpenInfoWindow(fViewer, Find(name)->sid); }
    template <typename Control> static Control* Child(QWidget* window, const char* name)
    {
        auto* control = window->findChild<Control*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    static void Retype(QWidget* window, const char* field, const QString& text)
    {
        auto* edit = Child<QLineEdit>(window, field);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Closes as the window's close box does; true when it closed.
    static bool CloseInfo(QWidget* window)
    {
        bool closed = window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return closed;
    }
    void SelectRows(const std::vector<uint32_t>& sids)
    {
        QTreeView* view = fWindow->Pane()->View();
        view->selectionModel()->clear();
        for (uint32_t sid : sids)
            view->selectionModel()->select(fWindow->Pane()->Model()->IndexOf(sid),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The quit's saves, then the subscriptions file read back; the tree is
    // the caller's to free.
    SubscriptionList* QuitAndReload()
    {
        fShell->Close();
        fShell.reset();
        fViewer = nullptr;
        return LoadSubscriptionsFromFile();
    }

    std::unique_ptr<ShellViewer> fShell;
    ViewerWindow* fWindow = nullptr;
    uint32_t fFolder = 0;
    uint32_t fKeywords = 0;
    uint32_t fMail = 0;
    uint32_t fSearch = 0;
};
