#!/usr/bin/env python3
"""An HTTP proxy for the network tests, on 127.0.0.1.

It forwards GETs (and HEADs) of absolute addresses to their origin and opens
CONNECT tunnels, keeping the client's connection alive between forwarded
requests. With --user and --password every request must carry them as
Basic Proxy-Authorization; one without them gets 407 and a
Proxy-Authenticate challenge. Reports "accepted", "forwarded <method> <url>
<status>", "tunnel <host:port>", "tunnel-closed <bytes up> <bytes down>" and
"proxy-sign-in-refused <why>" lines (see serving.py).
"""

import argparse
import base64
import http.client
import http.server
import socket
import urllib.parse

import serving

# Fields that describe one hop, never passed on (RFC 9110, section 7.6.1).
HOP_FIELDS = {
    "connection",
    "keep-alive",
    "proxy-authenticate",
    "proxy-authorization",
    "proxy-connection",
    "te",
    "trailer",
    "transfer-encoding",
    "upgrade",
}
CONNECT_SECONDS = 10


class ProxyHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "LoopbackProxy/1"
    # Unbuffered, so that nothing the client sends after CONNECT is held in a
    # buffer the tunnel would never see.
    rbufsize = 0
    credentials = None  # Base64 of "user:password" when the proxy asks for them

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        self.forward()

    def do_HEAD(self):
        self.forward()

    def do_CONNECT(self):
        if not self.signed_in():
            return
        host, _, port = self.path.rpartition(":")
        try:
            origin = socket.create_connection((host.strip("[]"), int(port)), CONNECT_SECONDS)
        except (OSError, ValueError) as error:
            serving.report("tunnel-failed", self.path, type(error).__name__)
            self.send_plain(502, b"cannot reach the origin\n")
            self.close_connection = True
            return
        serving.report("tunnel", self.path)
        self.send_response(200, "Connection established")
        self.end_headers()
        self.wfile.flush()
        carried = serving.relay(self.connection, origin)
        origin.close()
        serving.report("tunnel-closed", carried[self.connection], carried[origin])
        self.close_connection = True

    def forward(self):
        if not self.signed_in():
            return
        address = urllib.parse.urlsplit(self.path)
        if address.scheme != "http" or not address.hostname:
            self.send_plain(400, b"an absolute http address, please\n")
            return
        target = address.path or "/"
        if address.query:
            target += "?" + address.query
        fields = {name: value for name, value in self.headers.items() if name.lower() not in HOP_FIELDS}
        origin = http.client.HTTPConnection(address.hostname, address.port or 80, timeout=CONNECT_SECONDS)
        try:
            origin.request(self.command, target, headers=fields)
            answer = origin.getresponse()
            body = answer.read()
        except (OSError, http.client.HTTPException) as error:
            serving.report("forward-failed", self.command, self.path, type(error).__name__)
            self.send_plain(502, b"the origin did not answer\n")
            return
        finally:
            origin.close()
        serving.report("forwarded", self.command, self.path, answer.status)
        self.send_response(answer.status, answer.reason)
        for name, value in answer.getheaders():
            if name.lower() not in HOP_FIELDS and name.lower() != "content-length":
                self.send_header(name, value)
        if answer.status != 304:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def signed_in(self):
        if self.credentials is None:
            return True
        given = self.headers.get("Proxy-Authorization")
        kind, _, token = (given or "").strip().partition(" ")
        if kind.lower() == "basic" and token.strip() == self.credentials:
            return True
        serving.report("proxy-sign-in-refused", "no-credentials" if given is None else "wrong-credentials")
        self.send_plain(407, b"proxy sign-in needed\n", [("Proxy-Authenticate", 'Basic realm="Loopback proxy"')])
        return False

    def send_plain(self, status, body, fields=()):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        for name, value in fields:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--user")
    parser.add_argument("--password")
    options = parser.parse_args()
    if options.user is not None:
        pair = "%s:%s" % (options.user, options.password or "")
        ProxyHandler.credentials = base64.b64encode(pair.encode("utf-8")).decode("ascii")
    serving.serve(serving.CountingServer(ProxyHandler))


if __name__ == "__main__":
    main()
