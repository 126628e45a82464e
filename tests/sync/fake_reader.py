#!/usr/bin/env python3
"""A small reader API server for the synchronisation tests and benchmark.

It answers on 127.0.0.1 as one of the two self-hosted aggregators does
(--flavour freshrss or miniflux), from their public API descriptions:
ClientLogin, token, tag/list, subscription/list, stream/items/ids,
stream/items/contents, edit-tag, subscription/edit and quickadd. Their
quirks: the miniflux flavour reads T only from a POST's body; the freshrss
flavour escapes & < > in titles once more and flags a refused token with
a header.

Tests steer it through /_control/... calls (failures to inject, items to
add, the state to read back). It prints "PORT <n>" once it listens.
Standard library only.
"""

import argparse
import json
import os
import secrets
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LONG_PREFIX = "tag:google.com,2005:reader/item/"
STATE_READ = "/state/com.google/read"
STATE_STARRED = "/state/com.google/starred"
STATE_READING_LIST = "/state/com.google/reading-list"
ITEM_SPACING_SECONDS = 10


def long_id(number):
    return LONG_PREFIX + format(number & 0xFFFFFFFFFFFFFFFF, "016x")


def parse_item_id(text):
    """The item number of an id in either form; None when it does not parse."""
    try:
        if text.startswith(LONG_PREFIX):
            return int(text[len(LONG_PREFIX):], 16)
        value = int(text, 10)
        return value & 0xFFFFFFFFFFFFFFFF
    except ValueError:
        return None


class Account:
    def __init__(self, flavour, feeds, items, user, password):
        self.flavour = flavour
        self.user = user
        self.password = password
        self.user_prefix = "user/-" if flavour == "freshrss" else "user/1"
        self.lock = threading.Lock()
        self.auth_tokens = set()
        self.write_tokens = set()
        self.now = int(time.time())
        self.feeds = []
        for number in range(1, feeds + 1):
            category = None if number % 7 == 0 else "Cat%d" % (number % 5)
            self.feeds.append({"number": number, "title": "Feed %d & co" % number,
                               "url": "http://example.org/feed%d.xml" % number, "category": category})
        self.items = {}
        self.item_fragments = {}
        self.read = set()
        self.starred = set()
        self.next_item = 1
        self.add_items(items)
        self.failures = []      # [path fragment, kind, remaining count]
        self.vanished = set()
        self.long_refs = False
        self.requests = []
        self.die_after = None   # [path fragment, calls left before the server exits]
        # Built before the first call, so that a benchmark times the client.
        for number in self.items:
            self.item_json(number)

    def add_items(self, count):
        for _ in range(count):
            number = self.next_item
            self.next_item += 1
            feed = self.feeds[(number - 1) % len(self.feeds)] if self.feeds else None
            self.items[number] = {
                "number": number,
                "feed": feed["number"] if feed else 0,
                "published": self.now - number * ITEM_SPACING_SECONDS,
                "title": "Item %d <b> & more" % number,
            }
            self.item_fragments.pop(number, None)

    def title(self, text):
        if self.flavour == "freshrss":
            return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
        return text

    def label_id(self, label):
        return "%s/label/%s" % (self.user_prefix, label)

    def item_json(self, number):
        fragment = self.item_fragments.get(number)
        if fragment is not None:
            return fragment
        item = self.items[number]
        feed = self.feeds[item["feed"] - 1]
        categories = [self.user_prefix + STATE_READING_LIST]
        if feed["category"]:
            categories.append(self.label_id(feed["category"]))
        if number in self.read:
            categories.append(self.user_prefix + STATE_READ)
        if number in self.starred:
            categories.append(self.user_prefix + STATE_STARRED)
        body = {"content": "<p>Body of item %d</p>" % number}
        if self.flavour == "miniflux":
            body["direction"] = "ltr"
        entry = {
            "id": long_id(number),
            "crawlTimeMsec": str(item["published"] * 1000),
            "timestampUsec": str(item["published"] * 1000000),
            "published": item["published"],
            "title": self.title(item["title"]),
            "canonical": [{"href": "http://example.org/item%d.html" % number}],
            "alternate": [{"href": "http://example.org/item%d.html" % number, "type": "text/html"}],
            "categories": categories,
            "origin": {"streamId": "feed/%d" % feed["number"], "title": self.title(feed["title"]),
                       "htmlUrl": "http://example.org/"},
            "author": "Author %d" % number,
        }
        entry["summary" if self.flavour == "freshrss" else "content"] = body
        fragment = json.dumps(entry)
        self.item_fragments[number] = fragment
        return fragment


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    server_version = "FakeReader/1"

    def log_message(self, format, *args):
        pass

    # ---- Plumbing ----

    def answer(self, status, body, content_type="application/json", fields=()):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in fields:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def read_form(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length).decode("utf-8") if length else ""
        return urllib.parse.parse_qs(raw, keep_blank_values=True)

    def do_GET(self):
        self.dispatch("GET", {})

    def do_POST(self):
        self.dispatch("POST", self.read_form())

    def dispatch(self, method, form):
        account = self.server.account
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        path = url.path
        if path.startswith("/_control/"):
            self.control(path[len("/_control/"):], query, form)
            return
        prefix = self.server.api_prefix
        if not path.startswith(prefix):
            self.answer(404, "<html><body>Not found</body></html>", "text/html")
            return
        call = path[len(prefix):]
        with account.lock:
            account.requests.append({"method": method, "call": call,
                                     "tInBody": "T" in form, "tInQuery": "T" in query,
                                     "authorized": bool(self.headers.get("Authorization"))})
            if account.die_after is not None and account.die_after[0] in call:
                if account.die_after[1] == 0:
                    os._exit(0)
                account.die_after[1] -= 1
            failure = self.take_failure(call)
        if failure == "stall":
            time.sleep(30)
            return
        if failure == "expire":
            with account.lock:
                account.auth_tokens.clear()
                account.write_tokens.clear()
        if failure == "500":
            self.answer(500, "<html><body><h1>500 Internal Server Error</h1></body></html>", "text/html")
            return
        if call == "accounts/ClientLogin":
            self.client_login(query, form)
            return
        if not self.authorized():
            self.refuse()
            return
        if method == "POST" and not self.token_ok(query, form):
            self.refuse()
            return
        handler = {
            "reader/api/0/token": self.token,
            "reader/api/0/tag/list": self.tag_list,
            "reader/api/0/subscription/list": self.subscription_list,
            "reader/api/0/stream/items/ids": self.item_ids,
            "reader/api/0/stream/items/contents": self.item_contents,
            "reader/api/0/edit-tag": self.edit_tag,
            "reader/api/0/subscription/edit": self.subscription_edit,
            "reader/api/0/subscription/quickadd": self.quick_add,
        }.get(call)
        if handler is None:
            self.answer(404, "<html><body>Unknown call</body></html>", "text/html")
            return
        with account.lock:
            status, body, content_type = handler(query, form)
        if failure == "truncate":
            body = body[: len(body) // 2]
        self.answer(status, body, content_type)

    def take_failure(self, call):
        for failure in self.server.account.failures:
            if failure[0] in call and failure[2] > 0:
                failure[2] -= 1
                return failure[1]
        return None

    # ---- Sign-in ----

    def client_login(self, query, form):
        account = self.server.account
        values = form if form else query
        user = (values.get("Email") or [""])[0]
        password = (values.get("Passwd") or [""])[0]
        if user != account.user or password != account.password:
            self.answer(401, "Error=BadAuthentication\n", "text/plain")
            return
        token = secrets.token_hex(20)
        with account.lock:
            account.auth_tokens.add(token)
        if account.flavour == "freshrss":
            auth = "%s/%s" % (user, token)
            with account.lock:
                account.auth_tokens.add(auth)
            self.answer(200, "SID=%s\nLSID=null\nAuth=%s\n" % (auth, auth), "text/plain")
        else:
            self.answer(200, "SID=%s\nLSID=%s\nAuth=%s\n" % (token, token, token), "text/plain")

    def authorized(self):
        header = self.headers.get("Authorization") or ""
        if not header.startswith("GoogleLogin auth="):
            return False
        with self.server.account.lock:
            return header[len("GoogleLogin auth="):] in self.server.account.auth_tokens

    def token_ok(self, query, form):
        account = self.server.account
        values = form.get("T") or []
        if account.flavour == "freshrss" and not values:
            values = query.get("T") or []
        with account.lock:
            return bool(values) and values[0] in account.write_tokens

    def refuse(self):
        fields = [("X-Reader-Google-Bad-Token", "true")] if self.server.account.flavour == "freshrss" else []
        self.answer(401, "Unauthorized!\n", "text/plain", fields)

    def token(self, query, form):
        token = secrets.token_hex(28) + "ZZZZZZZZZZZZZZZZZ"
        self.server.account.write_tokens.add(token)
        return 200, token + "\n", "text/plain"

    # ---- Lists ----

    def tag_list(self, query, form):
        account = self.server.account
        tags = [{"id": account.user_prefix + STATE_STARRED}]
        for label in sorted({feed["category"] for feed in account.feeds if feed["category"]}):
            tag = {"id": account.label_id(label), "type": "folder"}
            if account.flavour == "miniflux":
                tag["label"] = label
            tags.append(tag)
        return 200, json.dumps({"tags": tags}), "application/json"

    def subscription_list(self, query, form):
        account = self.server.account
        subscriptions = []
        for feed in account.feeds:
            categories = []
            if feed["category"]:
                categories.append({"id": account.label_id(feed["category"]), "label": feed["category"]})
            subscriptions.append({"id": "feed/%d" % feed["number"], "title": account.title(feed["title"]),
                                  "categories": categories, "url": feed["url"],
                                  "htmlUrl": "http://example.org/", "iconUrl": ""})
        return 200, json.dumps({"subscriptions": subscriptions}), "application/json"

    # ---- Items ----

    def item_ids(self, query, form):
        account = self.server.account
        stream = (query.get("s") or [""])[0]
        count = int((query.get("n") or ["20"])[0])
        since = int((query.get("ot") or ["0"])[0])
        start = int((query.get("c") or ["0"])[0])
        if stream.endswith(STATE_READ):
            numbers = sorted(account.read)
        elif stream.endswith(STATE_STARRED):
            numbers = sorted(account.starred)
        elif stream.endswith(STATE_READING_LIST):
            numbers = sorted(account.items)
        else:
            return 400, "Bad stream", "text/plain"
        numbers = [n for n in numbers if n in account.items and account.items[n]["published"] >= since]
        page = numbers[start:start + count]
        refs = ",".join('{"id":"%s"}' % (long_id(n) if account.long_refs else str(n)) for n in page)
        body = '{"itemRefs":[%s]' % refs
        if start + count < len(numbers):
            body += ',"continuation":"%d"' % (start + count)
        return 200, body + "}", "application/json"

    def item_contents(self, query, form):
        account = self.server.account
        numbers = [parse_item_id(text) for text in form.get("i", [])]
        fragments = [account.item_json(n) for n in numbers
                     if n is not None and n in account.items and n not in account.vanished]
        body = '{"id":"%s","updated":%d,"items":[%s]}' % (
            account.user_prefix + STATE_READING_LIST, account.now, ",".join(fragments))
        return 200, body, "application/json"

    # ---- Changes ----

    def edit_tag(self, query, form):
        account = self.server.account
        numbers = [parse_item_id(text) for text in form.get("i", [])]
        if any(n is None for n in numbers) or not numbers:
            return 400, "Bad item id", "text/plain"
        for tag, change in [(t, "a") for t in form.get("a", [])] + [(t, "r") for t in form.get("r", [])]:
            target = account.read if tag.endswith(STATE_READ) else account.starred if tag.endswith(STATE_STARRED) else None
            if target is None:
                continue
            for n in numbers:
                account.item_fragments.pop(n, None)
                (target.add if change == "a" else target.discard)(n)
        return 200, "OK", "text/plain"

    def find_feed(self, stream):
        for feed in self.server.account.feeds:
            if "feed/%d" % feed["number"] == stream or "feed/" + feed["url"] == stream:
                return feed
        return None

    def subscription_edit(self, query, form):
        account = self.server.account
        action = (form.get("ac") or [""])[0]
        stream = (form.get("s") or [""])[0]
        feed = self.find_feed(stream)
        if action == "subscribe" and feed is None and stream.startswith("feed/"):
            feed = self.quick_add_feed(stream[len("feed/"):])
        if feed is None:
            return 400, "Unknown feed", "text/plain"
        if action == "unsubscribe":
            account.feeds.remove(feed)
            return 200, "OK", "text/plain"
        if form.get("t"):
            feed["title"] = form["t"][0]
        for label in form.get("a", []):
            feed["category"] = label.rsplit("/label/", 1)[-1]
        return 200, "OK", "text/plain"

    def quick_add_feed(self, url):
        account = self.server.account
        number = max([feed["number"] for feed in account.feeds] + [0]) + 1
        feed = {"number": number, "title": "Added " + url, "url": url, "category": None}
        account.feeds.append(feed)
        return feed

    def quick_add(self, query, form):
        url = (form.get("quickadd") or [""])[0]
        if not url.startswith("http"):
            return 200, json.dumps({"numResults": 0, "error": "Invalid URL"}), "application/json"
        feed = self.quick_add_feed(url)
        return 200, json.dumps({"numResults": 1, "query": url, "streamId": "feed/%d" % feed["number"],
                                "streamName": feed["title"]}), "application/json"

    # ---- Steering ----

    def control(self, command, query, form):
        account = self.server.account
        value = lambda name, default="": (query.get(name) or [default])[0]
        with account.lock:
            body = "OK"
            if command == "fail":
                account.failures.append([value("call"), value("kind"), int(value("count", "1"))])
            elif command == "expire":
                account.auth_tokens.clear()
                account.write_tokens.clear()
            elif command == "vanish":
                account.vanished.add(int(value("item")))
            elif command == "long_refs":
                account.long_refs = True
            elif command == "add":
                account.add_items(int(value("count", "1")))
            elif command == "mark":
                target = account.read if value("state") == "read" else account.starred
                target.add(int(value("item")))
                account.item_fragments.pop(int(value("item")), None)
            elif command == "die_after":
                account.die_after = [value("call"), int(value("count", "0"))]
            elif command == "state":
                state = {"read": sorted(account.read), "starred": sorted(account.starred),
                         "feeds": [{"id": "feed/%d" % f["number"], "title": f["title"], "url": f["url"],
                                    "category": f["category"] or ""} for f in account.feeds],
                         "requests": account.requests}
                body = json.dumps(state)
            else:
                self.answer(404, "unknown control", "text/plain")
                return
        self.answer(200, body, "application/json")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--flavour", choices=["freshrss", "miniflux"], default="freshrss")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--feeds", type=int, default=12)
    parser.add_argument("--items", type=int, default=30)
    parser.add_argument("--user", default="alice")
    parser.add_argument("--password", default="secret pass")
    arguments = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", arguments.port), Handler)
    server.daemon_threads = True
    server.account = Account(arguments.flavour, arguments.feeds, arguments.items, arguments.user, arguments.password)
    # FreshRSS serves the API below /api/greader.php, Miniflux at its root.
    server.api_prefix = "/api/greader.php/" if arguments.flavour == "freshrss" else "/"
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
