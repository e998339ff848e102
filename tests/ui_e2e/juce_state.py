"""Reads what the stand-alone wrapper keeps in its settings file: the
framework's own base64 text (the byte count, a dot, then six bits a character,
least significant bit first) around its binary value-tree format."""

import struct

_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def decode_base64(text):
    count, dot, chars = text.partition(".")
    if not dot or not count.isdigit():
        raise ValueError("not the framework's base64 text")
    size = int(count)
    data = bytearray(size)
    bit = 0
    for char in chars:
        value = _BASE64.index(char)
        for k in range(6):
            if value >> k & 1 and bit + k < size * 8:
                data[(bit + k) // 8] |= 1 << ((bit + k) % 8)
        bit += 6
    return bytes(data)


class _Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, count):
        if self.pos + count > len(self.data):
            raise ValueError("value tree data ends early")
        chunk = self.data[self.pos:self.pos + count]
        self.pos += count
        return chunk

    def compressed_int(self):
        head = self.take(1)[0]
        value = int.from_bytes(self.take(head & 0x7F), "little")
        return -value if head & 0x80 else value

    def string(self):
        end = self.data.index(0, self.pos)
        text = self.data[self.pos:end].decode("utf-8")
        self.pos = end + 1
        return text

    def var(self):
        size = self.compressed_int()
        if size == 0:
            return None
        body = _Reader(self.take(size))
        marker = body.take(1)[0]
        if marker == 1:
            return struct.unpack("<i", body.take(4))[0]
        if marker in (2, 3):
            return marker == 2
        if marker == 4:
            return struct.unpack("<d", body.take(8))[0]
        if marker == 5:
            return body.data[1:-1].decode("utf-8")
        if marker == 6:
            return struct.unpack("<q", body.take(8))[0]
        if marker == 7:
            return [body.var() for _ in range(body.compressed_int())]
        if marker == 8:
            return bytes(body.data[1:])
        return None

    def tree(self):
        node = {"type": self.string(), "properties": {}, "children": []}
        for _ in range(self.compressed_int()):
            name = self.string()
            node["properties"][name] = self.var()
        for _ in range(self.compressed_int()):
            node["children"].append(self.tree())
        return node


def read_value_tree(data):
    """The tree as {"type", "properties", "children"}."""
    return _Reader(data).tree()


def child(tree, type_name):
    return next((c for c in tree["children"] if c["type"] == type_name), None)


def parameter_values(tree):
    """The PARAM children's values by parameter ID."""
    return {c["properties"]["id"]: c["properties"]["value"]
            for c in tree["children"] if c["type"] == "PARAM"}
