#!/usr/bin/env python3
"""Writes tests/data/mail/charset_samples.json: one sample per charset name the mail decoder maps to
a code page, encoded by Python's own codecs, with the UTF-8 text it must decode to."""
import json, os

TEXTS = {
    "ru": "Привет, мир! Съешь же ещё этих мягких булок.",
    "uk": "Привіт, світе: їжак, єнот, ґанок.",
    "zh": "你好，世界。中文邮件测试",
    "tw": "中文測試，繁體字郵件",
    "ja": "日本語のメール、カタカナとひらがな。",
    "ko": "안녕하세요, 세계. 한국어 편지",
    "th": "สวัสดีชาวโลก",
    "mac": "Café crème, naïve façade — Æsop’s “fables”",
}
TABLE = [
    ("koi8-r", 20866, "koi8_r", "ru"), ("koi8-u", 21866, "koi8_u", "uk"),
    ("gb2312", 936, "gb2312", "zh"), ("gbk", 936, "gbk", "zh"), ("x-gbk", 936, "gbk", "zh"),
    ("gb18030", 54936, "gb18030", "zh"), ("hz-gb-2312", 52936, "hz", "zh"),
    ("big5", 950, "big5", "tw"), ("big5-hkscs", 950, "big5hkscs", "tw"),
    ("shift_jis", 932, "shift_jis", "ja"), ("shift-jis", 932, "shift_jis", "ja"),
    ("sjis", 932, "shift_jis", "ja"), ("ms_kanji", 932, "shift_jis", "ja"),
    ("iso-2022-jp", 50220, "iso2022_jp", "ja"), ("euc-jp", 20932, "euc_jp", "ja"),
    ("euc-kr", 949, "euc_kr", "ko"), ("ks_c_5601-1987", 949, "cp949", "ko"),
    ("iso-2022-kr", 50225, "iso2022_kr", "ko"), ("tis-620", 874, "tis_620", "th"),
    ("macintosh", 10000, "mac_roman", "mac"),
]
# Names reached by the number rules rather than the table: a mixed text, cut to what each encodes.
MIXED = "Grüße, café à Ærø; Ωμέγα; Привет; שלום; مرحبا; łódź ščř; ağaç ış; ĀŌ; Ţ; ðþ"
RULES = [("windows-%d" % n, n, "cp%d" % n) for n in range(1250, 1258)] + \
        [("iso-8859-%d" % n, 28590 + n, "iso8859_%d" % n) for n in (2, 3, 4, 5, 6, 7, 8, 13, 15)] + \
        [("iso-8859-9", 1254, "cp1254"), ("iso-8859-1", 1252, "cp1252")] + \
        [("cp%d" % n, n, "cp%d" % n) for n in (437, 850, 852, 866, 874)]

rows = []
for name, cp, codec, key in TABLE:
    text = TEXTS[key]
    rows.append({"charset": name, "code_page": cp, "hex": text.encode(codec).hex(), "utf8": text})
for name, cp, codec in RULES:
    text = "".join(ch for ch in MIXED if ch.encode(codec, "ignore"))
    rows.append({"charset": name, "code_page": cp, "hex": text.encode(codec).hex(), "utf8": text})

out = os.path.join(os.path.dirname(__file__), "..", "data", "mail", "charset_samples.json")
with open(out, "w", encoding="utf-8") as f:
    json.dump({"rows": rows}, f, ensure_ascii=False, indent=1)
    f.write("\n")
