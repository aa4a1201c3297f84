#!/usr/bin/python3
"""Prints, as JSON, what openpyxl reads from the active sheet of a workbook.

Usage: dump_xlsx.py FILE [CELL ...]   fonts are reported for the listed cells only.
"""
import json
import re
import sys
import zipfile

import openpyxl
import openpyxl.reader.excel
from openpyxl.cell.text import Text
from openpyxl.xml.constants import SHEET_MAIN_NS
from openpyxl.xml.functions import iterparse

ESCAPED = re.compile("_x([0-9A-Fa-f]{4})_")


def decode(text):
    # One pass: "_x005F_" gives "_" and protects the pattern that follows it.
    return ESCAPED.sub(lambda m: chr(int(m.group(1), 16)), text) if text else text


def read_string_table(xml_source):
    # openpyxl 3.0 only drops "x005F_"; decode every _xHHHH_ as the format says.
    strings = []
    tag = "{%s}si" % SHEET_MAIN_NS
    for _, node in iterparse(xml_source):
        if node.tag == tag:
            strings.append(decode(Text.from_tree(node).content))
            node.clear()
    return strings


openpyxl.reader.excel.read_string_table = read_string_table


def color(c):
    if c is None:
        return None
    if c.type == "rgb":
        return c.rgb
    if c.type == "indexed":
        return "indexed:%d" % c.indexed
    if c.type == "theme":
        return "theme:%d:%g" % (c.theme, c.tint)
    return None


path = sys.argv[1]
wb = openpyxl.load_workbook(path)
ws = wb.active
out = {"active": ws.title, "sheets": wb.sheetnames, "cells": {}, "comments": {}, "links": {}}
for row in ws.iter_rows():
    for cell in row:
        if cell.value is not None:
            out["cells"][cell.coordinate] = cell.value if not isinstance(cell.value, str) else cell.value
        if cell.comment is not None:
            out["comments"][cell.coordinate] = decode(cell.comment.text)
        if cell.hyperlink is not None:
            out["links"][cell.coordinate] = cell.hyperlink.target or cell.hyperlink.location
out["merges"] = sorted(str(r) for r in ws.merged_cells.ranges)
out["heights"] = {str(k): v.height for k, v in ws.row_dimensions.items() if v.height}
out["cf"] = sorted(str(r.sqref) for r in ws.conditional_formatting)
out["dv"] = sorted(str(d.sqref) for d in ws.data_validations.dataValidation)
out["print_area"] = ws.print_area
out["print_titles"] = ws.print_title_rows
out["names"] = {d.name: d.attr_text for d in wb.defined_names.definedName}
out["breaks"] = [b.id for b in ws.row_breaks.brk]
out["charts"] = [
    {"from_row": c.anchor._from.row, "refs": [s.val.numRef.f for s in c.series]} for c in ws._charts
]
out["fonts"] = {}
for ref in sys.argv[2:]:
    f = ws[ref].font
    out["fonts"][ref] = {"b": bool(f.b), "i": bool(f.i), "u": f.u, "strike": bool(f.strike),
                         "color": color(f.color), "name": f.name, "sz": f.sz,
                         "fill": color(ws[ref].fill.fgColor), "format": ws[ref].number_format}
out["max_row"] = ws.max_row
ro = openpyxl.load_workbook(path, read_only=True)
out["read_only_max_row"] = ro.active.max_row
others = [s for s in wb.worksheets if s is not ws]
out["other_cells"] = {s.title: {c.coordinate: c.value for r in s.iter_rows() for c in r
                                if c.value is not None} for s in others}
# Unix mode of every zip entry, as an unzip program applies it.
with zipfile.ZipFile(path) as z:
    out["modes"] = {i.filename: i.external_attr >> 16 for i in z.infolist()}
print(json.dumps(out, ensure_ascii=False, default=str))
