#!/usr/bin/env python3
"""A feed server for the network tests: HTTP/1.1 with keep-alive on loopback.

Every answer carries Content-Length, so one connection serves request after
request. /feed.xml carries Last-Modified and an ETag and answers 304 to a
matching If-None-Match or a recent enough If-Modified-Since. Other paths:

  /gzip/feed.xml, /deflate/feed.xml, /brotli/feed.xml   the feed packed
  /large-header/feed.xml   the feed under about 60 KB of header fields
  /header-flood/feed.xml   the feed under 130 KB of header fields in 130 lines: past every limit
  /basic/feed, /digest/feed   the feed to user "joe" signed in with
                              --password (Basic, or Digest MD5 qop=auth)

Options: --tls CERT KEY serves https, --ipv6-only listens on ::1 alone.
Reports "accepted", "handshake", "served <method> <path> <status>" and
"sign-in-refused <path> <why>" lines (see serving.py).
"""

import argparse
import base64
import email.utils
import gzip
import hashlib
import http.server
import os
import secrets
import zlib

import serving

HERE = os.path.dirname(os.path.abspath(__file__))
LAST_MODIFIED = "Mon, 15 Jan 2024 12:30:00 GMT"
USER = "joe"
REALM = "Varnoke tests"
LARGE_HEADER_BYTES = 60 * 1024
# Past every limit a client keeps: over 100 fields and over 100 KB.
FLOOD_HEADER_BYTES = 130 * 1024
FLOOD_LINE_BYTES = 1000


def read_fixture(name):
    with open(os.path.join(HERE, name), "rb") as file:
        return file.read()


FEED = read_fixture("feed.xml")
# The brotli form is a stored fixture, made once from feed.xml (see README).
PACKED = {
    "gzip": ("gzip", gzip.compress(FEED)),
    "deflate": ("deflate", zlib.compress(FEED)),
    "brotli": ("br", read_fixture("feed.xml.br")),
}


def filler_fields(prefix, total, line=4000):
    """Header fields of about `total` bytes, in lines of about `line` bytes."""
    fields = []
    size = 0
    index = 0
    while size < total:
        value = ("%s-%d-" % (prefix, index)) + "v" * line
        fields.append(("X-Filler-%d" % index, value))
        size += len(value) + 20
        index += 1
    return fields


def large_header_fields():
    """About 60 KB of fields a real site might send, none longer than a
    browser takes (4 KB cookies), about 25 in all: cookies, a content
    security policy, links, and fillers."""
    fields = [("Set-Cookie", "session%d=%s; Path=/; HttpOnly" % (n, "c" * 4000)) for n in range(8)]
    sources = " ".join("https://cdn%d.example.org" % n for n in range(200))
    fields.append(("Content-Security-Policy", "default-src 'self' " + sources))
    fields.append(("Link", ", ".join("<https://static.example.org/%d.css>; rel=preload" % n for n in range(80))))
    used = sum(len(name) + len(value) + 4 for name, value in fields)
    fields += filler_fields("large", LARGE_HEADER_BYTES - used)
    return fields


def is_not_modified(headers, etag):
    """Whether the request's validators say it already has this version."""
    match = headers.get("If-None-Match")
    if match is not None:
        tags = [tag.strip() for tag in match.split(",")]
        return "*" in tags or etag in tags or ("W/" + etag) in tags
    since = headers.get("If-Modified-Since")
    if since is None:
        return False
    try:
        return email.utils.parsedate_to_datetime(since) >= email.utils.parsedate_to_datetime(LAST_MODIFIED)
    except (TypeError, ValueError):
        return False


def parse_digest(value):
    """The parameters of a Digest Authorization value, quotes removed."""
    fields = {}
    rest = value.strip()
    while rest:
        name, _, rest = rest.partition("=")
        name = name.strip().lower()
        rest = rest.lstrip()
        if rest.startswith('"'):
            end = 1
            while end < len(rest) and rest[end] != '"':
                end += 2 if rest[end] == "\\" else 1
            fields[name] = rest[1:end].replace('\\"', '"').replace("\\\\", "\\")
            rest = rest[end + 1 :]
        else:
            item, _, rest = rest.partition(",")
            fields[name] = item.strip()
            rest = "," + rest if rest else ""
        rest = rest.lstrip().lstrip(",").lstrip()
    return fields


def md5(text):
    return hashlib.md5(text.encode("utf-8")).hexdigest()


class FeedHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "LoopbackFeeds/1"
    password = None
    nonces = set()

    def log_message(self, format, *args):
        pass  # the event lines on standard output say all a test needs

    def do_GET(self):
        self.answer(with_body=True)

    def do_HEAD(self):
        self.answer(with_body=False)

    def answer(self, with_body):
        path = self.path.split("?", 1)[0]
        if path in ("/basic/feed", "/digest/feed"):
            scheme = "Basic" if path == "/basic/feed" else "Digest"
            why = self.sign_in_failure(scheme)
            if why is not None:
                serving.report("sign-in-refused", path, why)
                self.refuse_sign_in(scheme, with_body)
                return
            self.send_feed(path, FEED, [], with_body)
            return
        if path == "/feed.xml":
            self.send_feed(path, FEED, [], with_body)
            return
        variant = path.split("/")[1] if path.count("/") == 2 else ""
        if path.endswith("/feed.xml") and variant in PACKED:
            coding, body = PACKED[variant]
            self.send_feed(path, body, [("Content-Encoding", coding), ("Vary", "Accept-Encoding")], with_body)
            return
        if path == "/large-header/feed.xml":
            self.send_feed(path, FEED, large_header_fields(), with_body)
            return
        if path == "/header-flood/feed.xml":
            self.send_feed(path, FEED, filler_fields("flood", FLOOD_HEADER_BYTES, FLOOD_LINE_BYTES), with_body)
            return
        self.send_plain(404, b"not here\n", [], with_body)

    def send_feed(self, path, body, fields, with_body):
        etag = '"%s"' % hashlib.sha1(path.encode() + body).hexdigest()[:16]
        validators = [("Last-Modified", LAST_MODIFIED), ("ETag", etag)]
        if is_not_modified(self.headers, etag):
            serving.report("served", self.command, self.path, 304)
            self.send_response(304)
            for name, value in validators:
                self.send_header(name, value)
            self.end_headers()
            return
        self.send_plain(200, body, validators + fields, with_body, "application/rss+xml")

    def send_plain(self, status, body, fields, with_body, media_type="text/plain"):
        serving.report("served", self.command, self.path, status)
        self.send_response(status)
        self.send_header("Content-Type", media_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in fields:
            self.send_header(name, value)
        self.end_headers()
        if with_body:
            self.wfile.write(body)

    def sign_in_failure(self, scheme):
        """None when the request signs in as joe; else why not."""
        if self.password is None:
            return "no-password-set"
        value = self.headers.get("Authorization")
        if value is None:
            return "no-credentials"
        kind, _, credentials = value.partition(" ")
        if kind.lower() != scheme.lower():
            return "wrong-scheme"
        if scheme == "Basic":
            try:
                user, _, given = base64.b64decode(credentials, validate=True).decode("utf-8").partition(":")
            except ValueError:
                return "malformed"
            return None if (user, given) == (USER, self.password) else "wrong-credentials"
        return self.digest_failure(parse_digest(credentials))

    def digest_failure(self, fields):
        if fields.get("username") != USER or fields.get("realm") != REALM:
            return "wrong-user"
        if fields.get("nonce") not in self.nonces:
            return "unknown-nonce"
        if fields.get("algorithm", "MD5").upper() != "MD5":
            return "wrong-algorithm"
        if fields.get("qop") != "auth" or "cnonce" not in fields or "nc" not in fields:
            return "no-qop-auth"
        if fields.get("uri") != self.path:
            return "wrong-uri"
        first = md5("%s:%s:%s" % (USER, REALM, self.password))
        second = md5("%s:%s" % (self.command, fields["uri"]))
        expected = md5(":".join([first, fields["nonce"], fields["nc"], fields["cnonce"], "auth", second]))
        return None if fields.get("response") == expected else "wrong-credentials"

    def refuse_sign_in(self, scheme, with_body):
        if scheme == "Basic":
            challenge = 'Basic realm="%s", charset="UTF-8"' % REALM
        else:
            nonce = secrets.token_hex(16)
            self.nonces.add(nonce)
            challenge = 'Digest realm="%s", qop="auth", algorithm=MD5, nonce="%s", opaque="%s"' % (
                REALM,
                nonce,
                secrets.token_hex(8),
            )
        self.send_plain(401, b"sign in first\n", [("WWW-Authenticate", challenge)], with_body)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--ipv6-only", action="store_true")
    parser.add_argument("--password", help="joe's password on /basic/feed and /digest/feed")
    options = parser.parse_args()
    FeedHandler.password = options.password
    tls = serving.tls_context(*options.tls) if options.tls else None
    serving.serve(serving.CountingServer(FeedHandler, ipv6_only=options.ipv6_only, tls=tls))


if __name__ == "__main__":
    main()
