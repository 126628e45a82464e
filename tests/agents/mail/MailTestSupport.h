// What Quenlo's network tests share: a real SMTP server (aiosmtpd, through
// smtp_sink.py) started on 127.0.0.1 by the test and stopped with it, and
// the mails it received, read back as envelope and bytes.
#pragma once

#include "support/NetTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

struct ReceivedMail {
    std::map<std::string, std::string> envelope; // from, to, auth, tls
    std::string headers;                         // up to the empty line, CR LF kept
    std::string body;                            // after it
    std::string Header(const std::string& name) const
    {
        const std::string key = "\r\n" + name + ": ";
        const std::string all = "\r\n" + headers;
        const size_t at = all.find(key);
        if (at == std::string::npos)
            return {};
        const size_t end = all.find("\r\n", at + key.size());
        return all.substr(at + key.size(), end - at - key.size());
    }
};

class SmtpSink {
public:
    // `arguments` as smtp_sink.py takes them after its folder.
    explicit SmtpSink(const QStringList& arguments = {})
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start("/usr/bin/python3", QStringList{SMTP_SINK_SCRIPT, m_folder.path()} + arguments);
        const bool ready =
            SpinUntil([this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, 20000);
        const QByteArray line = ready ? m_process.readLine().trimmed() : QByteArray();
        if (line.startsWith("port "))
            m_port = uint16_t(line.mid(5).toUInt());
        EXPECT_NE(m_port, 0) << "the SMTP server did not start";
    }

    ~SmtpSink()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    uint16_t Port() const { return m_port; }

    // The mails received so far, in order.
    std::vector<ReceivedMail> Mails() const
    {
        std::vector<ReceivedMail> mails;
        const QStringList names = QDir(m_folder.path()).entryList({"mail???"}, QDir::Files, QDir::Name);
        for (const QString& name : names) {
            QFile file(m_folder.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const std::string all = file.readAll().toStdString();
            ReceivedMail mail;
            const size_t split = all.find("\n\n");
            size_t at = 0;
            while (at < split) {
                const size_t end = all.find('\n', at);
                const std::string line = all.substr(at, end - at);
                const size_t space = line.find(' ');
                mail.envelope[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
                at = end + 1;
            }
            const std::string message = all.substr(split + 2);
            const size_t body = message.find("\r\n\r\n");
            mail.headers = message.substr(0, body + 2);
            mail.body = body == std::string::npos ? "" : message.substr(body + 4);
            mails.push_back(mail);
        }
        return mails;
    }

    bool WaitForMails(size_t count, int milliseconds = 20000) const
    {
        return SpinUntil([&] { return Mails().size() >= count; }, milliseconds);
    }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    uint16_t m_port = 0;
};

// The server identity files beside the tests' authority (DNS:localhost).
inline QStringList LocalhostIdentity(const TestCertificates& certificates)
{
    const QString folder = QString::fromStdString(certificates.authority.parent_path().string());
    return {folder + "/server.pem", folder + "/server.key"};
}
