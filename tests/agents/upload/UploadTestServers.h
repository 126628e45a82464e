// The upload servers of these tests (upload_servers.py) as a test starts
// them: an FTP or HTTP PUT server on 127.0.0.1 with one account and its own
// root folder, stopped when the object goes.
#pragma once

#include "support/NetTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

class UploadTestServer {
public:
    static constexpr char kUser[] = "joe";
    static constexpr char kPassword[] = "s3cret \"pass\"\\word";

    // `kind` is "ftp" or "http".
    explicit UploadTestServer(const char* kind) : m_kind(kind)
    {
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(UPLOAD_TEST_PYTHON, {UPLOAD_TEST_SERVERS, kind, m_root.path(), kUser, kPassword});
        EXPECT_TRUE(
            SpinUntil([this] { return m_server.canReadLine() || m_server.state() == QProcess::NotRunning; }, 15000));
        m_port = uint16_t(m_server.readLine().trimmed().toUInt());
        EXPECT_NE(m_port, 0) << "the " << kind << " server did not start";
    }

    ~UploadTestServer()
    {
        m_server.kill();
        m_server.waitForFinished();
    }

    // The address of `name` in the server's root.
    std::string Address(const std::string& name) const
    {
        return m_kind + "://127.0.0.1:" + std::to_string(m_port) + "/" + name;
    }

    // The file `name` as the server stored it; empty when it has none.
    QByteArray Stored(const QString& name) const
    {
        QFile file(m_root.path() + "/" + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    bool Has(const QString& name) const { return QFile::exists(m_root.path() + "/" + name); }

private:
    std::string m_kind;
    QTemporaryDir m_root;
    QProcess m_server;
    uint16_t m_port = 0;
};

// A page to upload: a few lines with bytes that a text-mode transfer or a
// careless copy would change.
inline QByteArray TestPageBytes()
{
    QByteArray page("<html><body>\r\nCaf\xC3\xA9 \xE6\x96\xB0\xE8\x81\x9E\n");
    page.append('\0');
    page.append("\x01\xFF tail\r\n</body></html>\n");
    for (int line = 0; line < 200; ++line)
        page.append("<p>line " + QByteArray::number(line) + "</p>\n");
    return page;
}

// Writes `bytes` to `path`; false when it cannot.
inline bool WriteTestFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
