#!/usr/bin/env python3
"""A SOCKS5 proxy for the network tests, on 127.0.0.1 (RFC 1928).

It offers no authentication (method 0) and the CONNECT command alone, to an
IPv4 address, an IPv6 address or a domain name, and relays bytes both ways
until either side closes. Reports "accepted", "relaying <kind> <host>
<port>" (kind: ipv4, ipv6 or domain), "relayed <bytes up> <bytes down>" and
"refused <why>" lines (see serving.py).
"""

import socket
import socketserver
import struct

import serving

VERSION = 5
NO_AUTHENTICATION = 0
NO_ACCEPTABLE_METHOD = 0xFF
CONNECT = 1
ADDRESS_IPV4 = 1
ADDRESS_DOMAIN = 3
ADDRESS_IPV6 = 4
# Reply codes.
SUCCEEDED = 0
GENERAL_FAILURE = 1
HOST_UNREACHABLE = 4
CONNECTION_REFUSED = 5
COMMAND_NOT_SUPPORTED = 7
ADDRESS_TYPE_NOT_SUPPORTED = 8
CONNECT_SECONDS = 10


class ShortRead(Exception):
    pass


def read_exactly(connection, count):
    data = b""
    while len(data) < count:
        part = connection.recv(count - len(data))
        if not part:
            raise ShortRead()
        data += part
    return data


def reply(connection, code, bound=("0.0.0.0", 0)):
    """The server's reply, with the address it connected from."""
    host, port = bound[0], bound[1]
    if ":" in host:
        address = bytes([ADDRESS_IPV6]) + socket.inet_pton(socket.AF_INET6, host)
    else:
        address = bytes([ADDRESS_IPV4]) + socket.inet_aton(host)
    connection.sendall(bytes([VERSION, code, 0]) + address + struct.pack("!H", port))


def read_target(connection, kind):
    """The host named after the address type `kind`, or None for an unknown type."""
    if kind == ADDRESS_IPV4:
        return "ipv4", socket.inet_ntop(socket.AF_INET, read_exactly(connection, 4))
    if kind == ADDRESS_IPV6:
        return "ipv6", socket.inet_ntop(socket.AF_INET6, read_exactly(connection, 16))
    if kind == ADDRESS_DOMAIN:
        length = read_exactly(connection, 1)[0]
        return "domain", read_exactly(connection, length).decode("idna")
    return None


class SocksHandler(socketserver.BaseRequestHandler):
    def handle(self):
        try:
            self.serve_one()
        except ShortRead:
            serving.report("refused", "short-request")

    def serve_one(self):
        connection = self.request
        version, count = read_exactly(connection, 2)
        methods = read_exactly(connection, count)
        if version != VERSION or NO_AUTHENTICATION not in methods:
            serving.report("refused", "no-acceptable-method")
            connection.sendall(bytes([VERSION, NO_ACCEPTABLE_METHOD]))
            return
        connection.sendall(bytes([VERSION, NO_AUTHENTICATION]))
        version, command, _, kind = read_exactly(connection, 4)
        target = read_target(connection, kind)
        if target is None:
            serving.report("refused", "address-type", kind)
            reply(connection, ADDRESS_TYPE_NOT_SUPPORTED)
            return
        port = struct.unpack("!H", read_exactly(connection, 2))[0]
        if version != VERSION or command != CONNECT:
            serving.report("refused", "command", command)
            reply(connection, COMMAND_NOT_SUPPORTED)
            return
        try:
            origin = socket.create_connection((target[1], port), CONNECT_SECONDS)
        except ConnectionRefusedError:
            serving.report("refused", "origin-refused", target[1], port)
            reply(connection, CONNECTION_REFUSED)
            return
        except OSError:
            serving.report("refused", "origin-unreachable", target[1], port)
            reply(connection, HOST_UNREACHABLE)
            return
        serving.report("relaying", target[0], target[1], port)
        reply(connection, SUCCEEDED, origin.getsockname())
        carried = serving.relay(connection, origin)
        origin.close()
        serving.report("relayed", carried[connection], carried[origin])


def main():
    serving.serve(serving.CountingServer(SocksHandler))


if __name__ == "__main__":
    main()
