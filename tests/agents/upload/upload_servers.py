#!/usr/bin/env python3
# Upload servers of the upload agent's tests, on 127.0.0.1 at a port of the
# system's choosing, which is printed on the first line of standard output
# once the server listens.
#   upload_servers.py ftp ROOT USER PASSWORD   an FTP server with one account
#   upload_servers.py http ROOT USER PASSWORD  PUT with Basic authentication:
#       a wrong or missing account is answered 401, a stored file 201
import base64
import http.server
import logging
import os
import sys
import urllib.parse


def serve_ftp(root, user, password):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer

    logging.basicConfig(level=logging.WARNING)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmw")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.auth_failed_timeout = 0  # a refused login is answered at once
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


def serve_http(root, user, password):
    expected = "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def answer(self, code):
            self.send_response(code)
            if code == 401:
                self.send_header("WWW-Authenticate", 'Basic realm="news"')
            self.send_header("Content-Length", "0")
            self.end_headers()

        def do_PUT(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            if self.headers.get("Authorization") != expected:
                self.answer(401)
                return
            name = os.path.basename(urllib.parse.urlparse(self.path).path)
            if not name:
                self.answer(400)
                return
            with open(os.path.join(root, name), "wb") as stored:
                stored.write(body)
            self.answer(201)

        def log_message(self, *arguments):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    kind, root, user, password = sys.argv[1:5]
    {"ftp": serve_ftp, "http": serve_http}[kind](root, user, password)
