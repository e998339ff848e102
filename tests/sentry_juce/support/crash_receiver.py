#!/usr/bin/python3
"""A stand-in for the crash-report service on loopback, for the tests.

Records every request it gets as the service would read it: the event JSON and
the DSN's addresses and auth header through sentry_sdk (Debian's
python3-sentry-sdk), multipart uploads through Python's email parser, form
posts through urllib. Each request N is written as request-N.body (the raw
body), request-N.part-K (multipart payloads) and, last, request-N.json.

With --trickle-handshake it is no HTTP service at all but a TLS one that
never finishes a handshake (see HandshakeTrickler).

Prints "PORT <n>" once it listens, then answers until --lifetime runs out.
"""

import argparse
import email.parser
import email.policy
import http.server
import json
import os
import socketserver
import sys
import threading
import time
import urllib.parse

from sentry_sdk.envelope import parse_json
from sentry_sdk.utils import Dsn

CLIENT = "sentry-native/0.1.4"


def expected_for(dsn_text):
    if not dsn_text:
        return None
    dsn = Dsn(dsn_text)
    base = "%s://%s:%s%sapi/%s/" % (dsn.scheme, dsn.host, dsn.port, dsn.path, dsn.project_id)
    return {
        "store_url": base + "store/",
        "minidump_url": base + "minidump/?sentry_key=" + dsn.public_key,
        "auth": dsn.to_auth(CLIENT).to_header(),
    }


def parse_multipart(content_type, body):
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body)
    if not message.is_multipart():
        return None
    parts = []
    for part in message.iter_parts():
        payload = part.get_payload(decode=True)
        if payload is None:
            payload = b""
        parts.append({
            "name": part.get_param("name", header="content-disposition"),
            "filename": part.get_filename(),
            "content_type": part.get_content_type() if part.get("content-type") else None,
            "payload": payload,
        })
    return parts


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def cors(self):
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Access-Control-Allow-Headers", "Authorization, Content-Type")
        self.send_header("Access-Control-Allow-Methods", "POST, OPTIONS")

    def do_OPTIONS(self):
        self.send_response(204)
        self.cors()
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        self.server.record(self, body)

        feedback = "/user-feedback/" in self.path
        if not feedback and self.server.options.trickle:
            self.trickle()
            return
        answer = (self.server.options.feedback_answer if feedback else self.server.options.answer).encode("utf-8")
        self.send_response(self.server.options.feedback_status if feedback else self.server.options.status)
        self.cors()
        self.send_header("Content-Type", "application/json" if feedback else "text/plain")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def trickle(self):
        """Accepts the upload, then answers 16 bytes every tenth of a second
        (above any low-speed cut-off) for as long as the client listens."""
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(1 << 30))
        self.end_headers()
        try:
            while True:
                self.wfile.write(b"0123456789abcdef")
                self.wfile.flush()
                time.sleep(0.1)
        except OSError:
            pass


class Server(http.server.ThreadingHTTPServer):
    def __init__(self, options):
        super().__init__(("127.0.0.1", 0), Handler)
        self.options = options
        self.lock = threading.Lock()
        self.count = 0
        # The DSN names the port, which is known only now.
        self.expected = expected_for(options.dsn.replace("{port}", str(self.server_address[1])))

    def record(self, handler, body):
        with self.lock:
            index = self.count
            self.count += 1
        stem = os.path.join(self.options.records, "request-%d" % index)
        with open(stem + ".body", "wb") as f:
            f.write(body)

        content_type = handler.headers.get("Content-Type", "")
        entry = {
            "method": handler.command,
            "url": "http://%s%s" % (handler.headers.get("Host", ""), handler.path),
            "path": handler.path,
            "headers": [[k, v] for k, v in handler.headers.items()],
            "body_size": len(body),
            "body_file": stem + ".body",
            "expected": self.expected,
            "json": None,
            "parts": None,
            "form": None,
        }
        if content_type.startswith("application/json"):
            entry["json"] = parse_json(body)
        elif content_type.startswith("multipart/"):
            parts = parse_multipart(content_type, body)
            if parts is not None:
                entry["parts"] = []
                for k, part in enumerate(parts):
                    path = "%s.part-%d" % (stem, k)
                    with open(path, "wb") as f:
                        f.write(part.pop("payload"))
                    part["file"] = path
                    entry["parts"].append(part)
        elif content_type.startswith("application/x-www-form-urlencoded"):
            entry["form"] = urllib.parse.parse_qs(body.decode("utf-8"), keep_blank_values=True)

        with open(stem + ".json.tmp", "w") as f:
            json.dump(entry, f)
        os.rename(stem + ".json.tmp", stem + ".json")


class TrickledHandshake(socketserver.BaseRequestHandler):
    def handle(self):
        try:
            self.request.recv(65536)  # the client's hello
            # The header of a 16 KiB handshake record, then its bytes one at a
            # time: the client has to wait for the whole record, and no
            # certificate is needed, since the handshake never gets that far.
            self.request.sendall(bytes([0x16, 0x03, 0x03, 0x40, 0x00]))
            while True:
                time.sleep(self.server.pause)
                self.request.sendall(b"\x02")
        except OSError:
            pass


class HandshakeTrickler(socketserver.ThreadingTCPServer):
    """Answers a TLS client's hello a byte every 16 s, for ever.

    Bytes that come often wake a client that waits in the handshake, so that
    a cancel from another thread gets through at the next one. With these
    pauses the first byte after a crash report's 20 s budget comes at 32 s,
    past its 30 s deadline: the wire is quiet when the budget runs out, as
    behind a proxy that stalls part-way, and only a limit that waits for
    nothing on the wire ends the upload in time."""

    daemon_threads = True
    pause = 16.0

    def __init__(self):
        super().__init__(("127.0.0.1", 0), TrickledHandshake)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--records", required=True)
    parser.add_argument("--dsn", default="", help="the address the client uses; {port} stands for the port")
    parser.add_argument("--answer", default="")
    parser.add_argument("--status", type=int, default=200, help="the status of every answer but the feedback page's")
    parser.add_argument("--trickle", action="store_true", help="answer uploads slowly and without end")
    parser.add_argument("--feedback-answer", default='{"issue": {"shortId": "VANTOR-1"}}')
    parser.add_argument("--feedback-status", type=int, default=200)
    parser.add_argument("--lifetime", type=float, default=300.0)
    parser.add_argument("--trickle-handshake", action="store_true",
                        help="be a TLS service that answers a handshake a byte at a time, without end")
    options = parser.parse_args()

    server = HandshakeTrickler() if options.trickle_handshake else Server(options)
    print("PORT %d" % server.server_address[1], flush=True)
    timer = threading.Timer(options.lifetime, server.shutdown)
    timer.daemon = True
    timer.start()
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
