#!/usr/bin/python3
"""Writes a crafted report template: a real one with one hostile change.

usage: make_hostile_template.py KIND BASE.xlsx OUT.xlsx
"""
import sys
import zipfile

kind, base, out = sys.argv[1], sys.argv[2], sys.argv[3]
SHEET = "xl/worksheets/sheet1.xml"
SST_REL = ('<Relationship Id="rIdSst" Type="http://schemas.openxmlformats.org/officeDocument/'
           '2006/relationships/sharedStrings" Target="sharedStrings.xml"/>')
SST_TYPE = ('<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
            'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>')
SST_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"

with zipfile.ZipFile(base) as z:
    parts = {name: z.read(name) for name in z.namelist()}
extra = []  # (name, bytes or a generator of chunks)


def with_sst(strings_xml, count_note=""):
    parts["xl/_rels/workbook.xml.rels"] = parts["xl/_rels/workbook.xml.rels"].replace(
        b"</Relationships>", SST_REL.encode() + b"</Relationships>")
    parts["[Content_Types].xml"] = parts["[Content_Types].xml"].replace(
        b"</Types>", SST_TYPE.encode() + b"</Types>")
    parts["xl/sharedStrings.xml"] = strings_xml


def repeated(unit, total):
    chunk = unit * (1024 * 1024 // len(unit))
    def chunks():
        written = 0
        while written < total:
            yield chunk
            written += len(chunk)
    return chunks


if kind == "dtd":
    parts["xl/workbook.xml"] = (b'<?xml version="1.0" encoding="UTF-8"?>\n'
                                b'<!DOCTYPE workbook [<!ENTITY a "aaaaaaaaaa">'
                                b'<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>'
                                + parts["xl/workbook.xml"].replace(b"<definedNames>", b"<definedNames>", 1))
elif kind == "entity-elsewhere":
    # In a part the workbook layer copies without reading.
    parts["docProps/app.xml"] = (b'<?xml version="1.0"?><!DOCTYPE x [<!ENTITY e "e">]>'
                                 + parts["docProps/app.xml"])
elif kind == "utf16-dtd":
    text = '<?xml version="1.0" encoding="UTF-16"?><!DOCTYPE x [<!ENTITY e "e">]><x/>'
    parts["docProps/custom.xml"] = b"\xff\xfe" + text.encode("utf-16-le")
elif kind == "parent-name":
    extra.append(("xl/../../evil.xml", b"<x/>"))
elif kind == "absolute-name":
    extra.append(("/etc/evil.xml", b"<x/>"))
elif kind == "backslash-name":
    extra.append(("xl\\..\\evil.xml", b"<x/>"))
elif kind == "sst-index":
    with_sst(('<sst xmlns="%s" count="1" uniqueCount="1"><si><t>um</t></si></sst>' % SST_NS).encode())
    parts[SHEET] = parts[SHEET].replace(b'<c r="B1" s="1" t="n"></c>',
                                        b'<c r="B1" s="1" t="s"><v>7</v></c>', 1)
elif kind == "sst-count":
    head = ('<sst xmlns="%s">' % SST_NS).encode()
    with_sst(head + b"<si><t>x</t></si>" * 150000 + b"</sst>")
elif kind == "active-tab":
    parts["xl/workbook.xml"] = parts["xl/workbook.xml"].replace(b'activeTab="0"', b'activeTab="99"')
elif kind == "false-encoding":
    parts[SHEET] = b'<?xml version="1.0" encoding="UTF-16"?>' + parts[SHEET]
elif kind == "latin1-encoding":
    parts[SHEET] = b'<?xml version="1.0" encoding="ISO-8859-1"?>' + parts[SHEET]
elif kind == "bomb-part":
    # 480 MB of <x/> in a part the workbook layer would otherwise copy.
    extra.append(("xl/media/bomb.xml", repeated(b"<x/>", 480 * 1024 * 1024)))
elif kind in ("bomb-sheet", "heavy-sheet"):
    # Over the limit of a part, or just under it and heavy to parse.
    size = 40 * 1024 * 1024 if kind == "bomb-sheet" else 15 * 1024 * 1024
    body = parts[SHEET].replace(b"<sheetData>", b"<sheetData><!--")
    extra_sheet = repeated(b"<x/>", size)
    del parts[SHEET]
    start, end = body.split(b"<!--", 1)
    def sheet_chunks():
        yield start
        yield from extra_sheet()
        yield end
    extra.append((SHEET, sheet_chunks))
elif kind == "bomb-total":
    for i in range(6):
        extra.append(("xl/media/filler%d.bin" % i, repeated(b"\0", 8 * 1024 * 1024)))
elif kind == "many-parts":
    for i in range(1500):
        extra.append(("xl/media/p%d.bin" % i, b"p"))
elif kind == "valid":
    pass
else:
    sys.exit("unknown kind " + kind)

with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for name, data in parts.items():
        z.writestr(name, data)
    for name, data in extra:
        info = zipfile.ZipInfo(name)
        info.compress_type = zipfile.ZIP_DEFLATED
        if isinstance(data, bytes):
            z.writestr(info, data)
        else:
            with z.open(info, "w", force_zip64=False) as f:
                for chunk in data():
                    f.write(chunk)
