#!/usr/bin/python3
"""Opens a page in headless chromium and reports what the browser built.

Prints one JSON object: the document's title, the value of every input and
textarea by id, the number of script elements, the texts of the elements
with the ids given by --text, and every string literal that follows one of
the --script-key names in the inline scripts, decoded.
"""

import argparse
import ast
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile


def chromium():
    for name in (os.environ.get("VANTOR_CHROMIUM", ""), "chromium", "chromium-browser", "google-chrome"):
        if name and shutil.which(name):
            return shutil.which(name)
    sys.exit("no chromium on PATH; set VANTOR_CHROMIUM")


class Collector(html.parser.HTMLParser):
    def __init__(self, text_ids):
        super().__init__(convert_charrefs=True)
        self.values, self.texts, self.scripts = {}, {}, []
        self.title, self.script_count = None, 0
        self.text_ids = set(text_ids)
        self.stack = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag in ("input", "textarea") and "id" in attrs:
            self.values[attrs["id"]] = attrs.get("value", "")
        if tag == "script":
            self.script_count += 1
        self.stack.append((tag, attrs.get("id")))
        if tag == "input":
            self.stack.pop()

    def handle_endtag(self, tag):
        while self.stack:
            if self.stack.pop()[0] == tag:
                break

    def handle_data(self, data):
        if not self.stack:
            return
        tag, element_id = self.stack[-1]
        if tag == "title":
            self.title = (self.title or "") + data
        elif tag == "script":
            self.scripts.append(data)
        elif tag == "textarea" and element_id:
            self.values[element_id] = self.values.get(element_id, "") + data
        for _, open_id in self.stack:
            if open_id in self.text_ids:
                self.texts[open_id] = self.texts.get(open_id, "") + data


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("page")
    parser.add_argument("--text", action="append", default=[])
    parser.add_argument("--script-key", action="append", default=[])
    options = parser.parse_args()

    with tempfile.TemporaryDirectory() as profile:
        command = [chromium(), "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   "--host-resolver-rules=MAP * ~NOTFOUND", "--user-data-dir=" + profile,
                   "--virtual-time-budget=3000", "--dump-dom", "file://" + os.path.abspath(options.page)]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        dom = subprocess.run(command, capture_output=True, timeout=120, check=True).stdout.decode("utf-8")

    collector = Collector(options.text)
    collector.feed(dom)

    literals = {}
    for key in options.script_key:
        for script in collector.scripts:
            match = re.search(re.escape(key) + r'\s*"((?:[^"\\]|\\.)*)"', script)
            if match:
                literals[key] = ast.literal_eval('"' + match.group(1) + '"')

    print(json.dumps({"title": collector.title, "values": collector.values, "texts": collector.texts,
                      "scripts": collector.script_count, "literals": literals}))


if __name__ == "__main__":
    main()
