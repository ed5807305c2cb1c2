#!/usr/bin/env python3
"""Writes the ordinals fixtures under tests/data/ordinals/:
 - inscription_txs.json: public 1Sat transactions (raw hex as published by open-source 1Sat tools),
   each with its txid (checked here: double SHA-256 of the bytes); this adds to each the explorer
   JSON of the same transaction in the block explorer's "/tx/<txid>" shape, built from the bytes;
 - decimal_cases.json: token-amount operations with the expected results computed here with
   Python's arbitrary-precision integers.
Run it from anywhere; it rewrites both files."""
import hashlib, json, os, random

HERE = os.path.join(os.path.dirname(__file__), "..", "data", "ordinals")

TXS = json.load(open(os.path.join(HERE, "inscription_txs.json")))


def varint(b, i):
    v = b[i]
    if v < 0xFD:
        return v, i + 1
    w = {0xFD: 2, 0xFE: 4, 0xFF: 8}[v]
    return int.from_bytes(b[i + 1:i + 1 + w], "little"), i + 1 + w


def explorer_json(raw, txid):
    b = bytes.fromhex(raw)
    i = 4
    n_in, i = varint(b, i)
    vin = []
    for _ in range(n_in):
        prev = b[i:i + 32][::-1].hex(); i += 32
        n = int.from_bytes(b[i:i + 4], "little"); i += 4
        ln, i = varint(b, i)
        sig = b[i:i + ln].hex(); i += ln
        seq = int.from_bytes(b[i:i + 4], "little"); i += 4
        vin.append({"txid": prev, "vout": n, "scriptSig": {"asm": "", "hex": sig}, "sequence": seq})
    n_out, i = varint(b, i)
    vout = []
    for n in range(n_out):
        sats = int.from_bytes(b[i:i + 8], "little"); i += 8
        ln, i = varint(b, i)
        spk = b[i:i + ln].hex(); i += ln
        vout.append({"value": sats / 1e8, "n": n, "scriptPubKey": {"asm": "", "hex": spk, "type": "nonstandard"}})
    return {"txid": txid, "hash": txid, "version": int.from_bytes(b[0:4], "little"), "size": len(b),
            "locktime": int.from_bytes(b[-4:], "little"), "vin": vin, "vout": vout}


def txid_of(raw):
    return hashlib.sha256(hashlib.sha256(bytes.fromhex(raw)).digest()).digest()[::-1].hex()


out = []
for row in TXS:
    assert txid_of(row["hex"]) == row["txid"], row["name"]
    row = dict(row)
    row["explorer"] = explorer_json(row["hex"], row["txid"])
    out.append(row)
with open(os.path.join(HERE, "inscription_txs.json"), "w") as f:
    json.dump(out, f, indent=1)
    f.write("\n")

rng = random.Random(20261227)
cases = []
def num(digits):
    return str(rng.randrange(10 ** (digits - 1), 10 ** digits)) if digits > 1 else str(rng.randrange(10))
for digits_a, digits_b in [(1, 1), (3, 1), (18, 18), (19, 19), (20, 3), (39, 39), (40, 12), (80, 80), (80, 1), (79, 80)]:
    for _ in range(3):
        a, b = num(digits_a), num(digits_b)
        ia, ib = int(a), int(b)
        cases.append({"a": a, "b": b, "sum": str(ia + ib), "cmp": (ia > ib) - (ia < ib),
                      "diff": str(ia - ib) if ia >= ib else ""})
for a, b in [("9" * 80, "1"), ("1" + "0" * 79, "1"), ("18446744073709551615", "1"), ("9223372036854775807", "9223372036854775807")]:
    ia, ib = int(a), int(b)
    cases.append({"a": a, "b": b, "sum": str(ia + ib), "cmp": (ia > ib) - (ia < ib), "diff": str(ia - ib) if ia >= ib else ""})
with open(os.path.join(HERE, "decimal_cases.json"), "w") as f:
    json.dump(cases, f, indent=1)
    f.write("\n")
