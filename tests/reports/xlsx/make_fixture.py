#!/usr/bin/python3
"""Writes a workbook that has one of everything the row edits must move.

Sheet "Dados Folha" (active, second tab):
  A1:C1 merged title; A2 rgb font, B2 indexed font, C2 theme font with tint;
  A3 formula =LEN(A1); D3 date format 14 with borders and alignment;
  row 5 pattern row (height 30, A5 bold, D5:E5 merged);
  row 6 tail (A6:B6 merged); A7 and C2 notes; A8 external link, B8 internal link;
  conditional formats A6:C9 and A2:C2; validations B6:B9 (list from $H$1:$H$3);
  print area A1:E20; name Total = B9; row break after row 10;
  F20:F22 merged (vertical); bar chart at G12 reading B12:B14.
Sheet "Outra": a formula reading 'Dados Folha'!A1 and a note of its own.

openpyxl gives every sheet's note drawing the same shape id block, which Excel repairs;
the note drawing of "Outra" is moved to block 7 unless --shared-vml-block is given.
"""
import re
import sys
import zipfile

from openpyxl import Workbook
from openpyxl.chart import BarChart, Reference
from openpyxl.comments import Comment
from openpyxl.formatting.rule import CellIsRule
from openpyxl.styles import Alignment, Border, Color, Font, Side
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.pagebreak import Break
from openpyxl.styles import PatternFill

out = sys.argv[1]
shared_block = "--shared-vml-block" in sys.argv[2:]
wb = Workbook()
other = wb.active
other.title = "Outra"
ws = wb.create_sheet("Dados Folha")
wb.active = 1

ws["A1"] = "Título"
ws.merge_cells("A1:C1")
ws["A2"] = "rgb"
ws["A2"].font = Font(name="Arial", size=12, color="FF112233", italic=True)
ws["B2"] = "indexed"
ws["B2"].font = Font(color=Color(indexed=10), underline="double", strike=True)
ws["C2"] = "theme"
ws["C2"].font = Font(color=Color(theme=4, tint=-0.25), vertAlign="superscript")
ws["A3"] = "=LEN(A1)"
ws["D3"] = 44000
ws["D3"].number_format = "mm-dd-yy"
thin = Side(style="thin", color="FF0000FF")
ws["D3"].border = Border(left=thin, bottom=Side(style="double"))
ws["D3"].alignment = Alignment(horizontal="center", vertical="top", wrap_text=True, indent=1)
ws["D3"].fill = PatternFill("solid", fgColor="FFFFFF00")

ws["A5"] = "modelo"
ws["A5"].font = Font(bold=True)
ws["B5"] = 5
ws["D5"] = "unida"
ws.merge_cells("D5:E5")
ws.row_dimensions[5].height = 30

ws["A6"] = "cauda"
ws.merge_cells("A6:B6")
ws["A7"] = "com nota"
ws["A7"].comment = Comment("nota A7", "Autor")
ws["C2"].comment = Comment("nota C2", "Autor")
ws["A8"] = "externa"
ws["A8"].hyperlink = "https://example.com/"
ws["B8"] = "interna"
ws["B8"].hyperlink = "#'Dados Folha'!A1"
ws["B9"] = 9

red = PatternFill("solid", fgColor="FFFF0000")
ws.conditional_formatting.add("A6:C9", CellIsRule(operator="greaterThan", formula=["$B$9"], fill=red))
ws.conditional_formatting.add("A2:C2", CellIsRule(operator="equal", formula=["1"], fill=red))
for i, v in enumerate(["a", "b", "c"], start=1):
    ws.cell(row=i, column=8, value=v)
dv = DataValidation(type="list", formula1="$H$1:$H$3")
dv.add("B6:B9")
ws.add_data_validation(dv)

ws.print_area = "A1:E20"
wb.defined_names.append(DefinedName("Total", attr_text="'Dados Folha'!$B$9"))
ws.row_breaks.append(Break(id=10))

ws["F20"] = "vertical"
ws.merge_cells("F20:F22")

for i, v in enumerate([3, 5, 2], start=12):
    ws.cell(row=i, column=2, value=v)
chart = BarChart()
chart.add_data(Reference(ws, min_col=2, min_row=12, max_row=14))
ws.add_chart(chart, "G12")

other["A1"] = "='Dados Folha'!A1"
other["B2"] = "outra"
other["B2"].comment = Comment("nota da outra folha", "Autor")

wb.save(out)

if not shared_block:
    with zipfile.ZipFile(out) as z:
        entries = [(i, z.read(i.filename)) for i in z.infolist()]
    rels = dict((i.filename, d) for i, d in entries)["xl/worksheets/_rels/sheet1.xml.rels"]
    vml = re.search(rb'Target="/?([^"]+[.]vml)"', rels).group(1).decode()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in entries:
            if info.filename == vml:
                data = data.replace(b'data="1"', b'data="7"').replace(b"_x0000_s1026", b"_x0000_s7169")
            z.writestr(info, data)
