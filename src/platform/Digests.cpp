// Digests through Qt's cryptographic hash.
#include "platform/Digests.h"

#include <QByteArray>
#include <QCryptographicHash>

std::string MD5Hex(std::string_view data)
{
    // Wraps the view's bytes by pointer and length, so embedded zero bytes are hashed too.
    QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(data.data(), qsizetype(data.size())), QCryptographicHash::Md5);
    return digest.toHex().toStdString();
}
