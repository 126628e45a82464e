"""What the loopback servers of the network tests share.

A server prints "listening <port>" as its first line on standard output,
then one line per event a test may count ("accepted", "handshake",
"served GET /feed.xml 200", ...). Lines are flushed at once, and each is
written before the answer it belongs to goes out, so a test that got its
answer finds the line already waiting in the pipe.
"""

import socket
import socketserver
import ssl
import sys
import threading

_print_lock = threading.Lock()

# Seconds a connection may stay silent before its thread gives it up, so that
# a client that vanishes never keeps a thread forever.
IDLE_SECONDS = 30


def report(*words):
    """One event line on standard output."""
    line = " ".join(str(word) for word in words)
    with _print_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def tls_context(certificate, key):
    """A server-side TLS context with the given PEM certificate chain and key."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    return context


class CountingServer(socketserver.ThreadingMixIn, socketserver.TCPServer):
    """A threading TCP server on loopback that reports every connection it
    accepts and, when given a TLS context, every handshake it completes. The
    handshake runs in the connection's own thread, so a slow or broken client
    never holds up the others."""

    daemon_threads = True
    allow_reuse_address = True
    tls = None

    def __init__(self, handler, ipv6_only=False, tls=None):
        self.tls = tls
        if ipv6_only:
            self.address_family = socket.AF_INET6
            address = ("::1", 0)
        else:
            address = ("127.0.0.1", 0)
        super().__init__(address, handler, bind_and_activate=False)
        if ipv6_only:
            self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        self.server_bind()
        self.server_activate()

    def port(self):
        return self.server_address[1]

    def get_request(self):
        connection, address = super().get_request()
        report("accepted")
        return connection, address

    def finish_request(self, request, client_address):
        request.settimeout(IDLE_SECONDS)
        if self.tls is None:
            super().finish_request(request, client_address)
            return
        try:
            secure = self.tls.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as error:
            report("handshake-failed", type(error).__name__)
            return
        report("handshake")
        try:
            super().finish_request(secure, client_address)
        finally:
            try:
                secure.close()
            except OSError:
                pass

    def handle_error(self, request, client_address):
        # A client that hangs up in the middle is an ordinary event here.
        error = sys.exc_info()[1]
        if isinstance(error, (ConnectionError, TimeoutError, ssl.SSLError)):
            report("dropped", type(error).__name__)
            return
        super().handle_error(request, client_address)


def serve(server):
    """Announces the port and serves until the process is stopped."""
    report("listening", server.port())
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


def relay(one, other):
    """Copies bytes both ways between two sockets until either side closes.
    Returns the bytes carried each way."""
    import select

    carried = {one: 0, other: 0}
    peer = {one: other, other: one}
    one.settimeout(None)
    other.settimeout(None)
    while True:
        readable, _, _ = select.select([one, other], [], [], IDLE_SECONDS)
        if not readable:
            break
        for source in readable:
            try:
                data = source.recv(65536)
            except OSError:
                data = b""
            if not data:
                return carried
            try:
                peer[source].sendall(data)
            except OSError:
                return carried
            carried[source] += len(data)
    return carried
