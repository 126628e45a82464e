# An SMTP server for Quenlo's tests, on aiosmtpd: listens on 127.0.0.1 at a
# free port, prints "port N" once it answers, and writes every mail it
# accepts to FOLDER/mailNNN as "from", "to", "auth" and "tls" lines, an
# empty line, then the message bytes exactly as received.
#   smtp_sink.py FOLDER [--starttls CERT KEY] [--smtps CERT KEY]
#                [--auth USER:PASSWORD] [--login-only]
import argparse
import os
import socket
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


class Sink:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.count += 1
            path = os.path.join(self.folder, "mail%03d" % self.count)
        login = session.auth_data.login.decode() if session.auth_data else ""
        secure = session.ssl is not None or server.transport.get_extra_info("ssl_object") is not None
        head = "from %s\nto %s\nauth %s\ntls %d\n\n" % (
            envelope.mail_from, ",".join(envelope.rcpt_tos), login, 1 if secure else 0)
        with open(path + ".tmp", "wb") as out:
            out.write(head.encode() + envelope.original_content)
        os.rename(path + ".tmp", path)
        return "250 Message accepted"


def context_of(cert, key):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    return context


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--starttls", nargs=2)
    parser.add_argument("--smtps", nargs=2)
    parser.add_argument("--auth")
    parser.add_argument("--login-only", action="store_true")
    options = parser.parse_args()

    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()

    settings = {}
    if options.starttls:
        settings["tls_context"] = context_of(*options.starttls)
        settings["require_starttls"] = True
    if options.smtps:
        settings["ssl_context"] = context_of(*options.smtps)
    if options.auth:
        user, password = options.auth.split(":", 1)

        def check(server, session, envelope, mechanism, data):
            ok = data.login.decode() == user and data.password.decode() == password
            return AuthResult(success=ok, handled=False, auth_data=data)

        settings["authenticator"] = check
        settings["auth_required"] = True
        if options.login_only:
            settings["auth_exclude_mechanism"] = ["PLAIN"]
    controller = Controller(Sink(options.folder), hostname="127.0.0.1", port=port,
                            server_hostname="localhost", **settings)
    controller.start()
    print("port %d" % port, flush=True)
    try:
        sys.stdin.read()  # until the test closes our input or ends us
    finally:
        controller.stop()


main()
