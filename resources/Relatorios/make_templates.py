#!/usr/bin/python3
"""Makes the report templates of the Relatorios folder.

Run with Debian's Python (python3-openpyxl):
    /usr/bin/python3 resources/Relatorios/make_templates.py [output folder]

The report code writes into fixed cells and copies fixed pattern rows; the cell maps are
in the docstring of each function. The output is deterministic (fixed dates and zip
times), so regenerating without changes gives the same files.
"""
import datetime
import io
import os
import sys
import zipfile

from openpyxl import Workbook
from openpyxl.chart import BarChart, LineChart, Reference
from openpyxl.drawing.spreadsheet_drawing import AnchorMarker, TwoCellAnchor
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.utils import get_column_letter
from openpyxl.worksheet.pagebreak import Break

FIXED_TIME = datetime.datetime(2024, 1, 1, 0, 0, 0)
FONT = "Calibri"

THIN = Side(style="thin", color="FF808080")
MEDIUM = Side(style="medium", color="FF1F3864")
BOX = Border(left=THIN, right=THIN, top=THIN, bottom=THIN)
HEADER_FILL = PatternFill("solid", fgColor="FFD9E1F2")
LABEL_FONT = Font(name=FONT, size=9, italic=True, color="FF595959")


def font(size=10, bold=False, italic=False, color="FF000000"):
    return Font(name=FONT, size=size, bold=bold, italic=italic, color=color)


def new_book(title):
    wb = Workbook()
    ws = wb.active
    ws.title = title
    wb.properties.creator = "Rondas"
    wb.properties.lastModifiedBy = "Rondas"
    wb.properties.created = FIXED_TIME
    wb.properties.modified = FIXED_TIME
    ws.sheet_view.showGridLines = False
    return wb, ws


def put(ws, ref, value=None, f=None, align=None, fill=None, border=None, merge_to=None, fmt=None):
    """Writes a cell; with merge_to, merges ref:merge_to and gives the border to every cell."""
    cell = ws[ref]
    if value is not None:
        cell.value = value
    cells = [cell]
    if merge_to:
        ws.merge_cells("%s:%s" % (ref, merge_to))
        cells = [c for row in ws["%s:%s" % (ref, merge_to)] for c in row]
    for c in cells:
        if f is not None:
            c.font = f
        if align is not None:
            c.alignment = align
        if fill is not None:
            c.fill = fill
        if border is not None:
            c.border = border
        if fmt is not None:
            c.number_format = fmt
    return cell


def outline(ws, first_row, last_row, first_col, last_col, side):
    """A box around a block of cells."""
    for r in range(first_row, last_row + 1):
        for c in range(first_col, last_col + 1):
            cell = ws.cell(row=r, column=c)
            cell.border = Border(left=side if c == first_col else None,
                                 right=side if c == last_col else None,
                                 top=side if r == first_row else None,
                                 bottom=side if r == last_row else None)


def heading(ws, title, last_col):
    """Title in row 2, installation name in A8 and report date in X45 (merged to AD45)."""
    put(ws, "A2", title, font(16, bold=True, color="FF1F3864"), Alignment(horizontal="center"),
        merge_to=last_col + "2")
    ws.row_dimensions[2].height = 24
    put(ws, "A4", "Zeruza Ravadu - supervisão de rondas", LABEL_FONT,
        Alignment(horizontal="center"), merge_to=last_col + "4")
    put(ws, "A6", "Instalação:", LABEL_FONT, merge_to="J6")
    put(ws, "A8", "Instalação", font(12, bold=True), merge_to=last_col + "8")
    ws.row_dimensions[8].height = 18
    put(ws, "S45", "Data:", LABEL_FONT, Alignment(horizontal="right"), merge_to="W45")
    put(ws, "X45", "dd.mm.aaaa", font(10, bold=True), Alignment(horizontal="center"),
        merge_to="AD45")


def page_setup(ws, landscape, print_area, title_rows=None):
    ws.print_area = print_area
    if title_rows:
        ws.print_title_rows = title_rows
    ws.page_setup.orientation = "landscape" if landscape else "portrait"
    ws.page_setup.paperSize = ws.PAPERSIZE_A4
    ws.page_setup.fitToWidth = 1
    ws.page_setup.fitToHeight = 0
    ws.sheet_properties.pageSetUpPr.fitToPage = True
    ws.page_margins.left = ws.page_margins.right = 0.5
    ws.page_margins.top = ws.page_margins.bottom = 0.6
    ws.oddFooter.center.text = "Página &P de &N"


def save(wb, path):
    """Saves with fixed zip times so that the file only changes when its content does."""
    buffer = io.BytesIO()
    wb.save(buffer)
    buffer.seek(0)
    with zipfile.ZipFile(buffer) as src, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as dst:
        for info in src.infolist():
            fixed = zipfile.ZipInfo(info.filename, date_time=(1980, 1, 1, 0, 0, 0))
            fixed.compress_type = zipfile.ZIP_DEFLATED
            fixed.external_attr = 0o600 << 16
            dst.writestr(fixed, src.read(info.filename))


def read_points(path):
    """RondasPnts.xlsx, the reads listed by the history browser.

    A1 installation name; A3 report date; C3 period and C4 filters of the list (labels in
    B3 and B4); row 5 column titles; row 6 pattern row, copied for every read (A read
    time, B checkpoint, C problem) and deleted at the end; row 7 closing line, which ends
    up right below the last read.
    """
    wb, ws = new_book("Pontos lidos")
    widths = {"A": 21, "B": 36, "C": 36}
    for col, w in widths.items():
        ws.column_dimensions[col].width = w
    put(ws, "A1", "Instalação", font(14, bold=True, color="FF1F3864"), merge_to="C1")
    ws.row_dimensions[1].height = 21
    put(ws, "A2", "Pontos de ronda lidos, relatório emitido em:", LABEL_FONT, merge_to="C2")
    put(ws, "A3", "dd.mm.aaaa", font(11, bold=True), Alignment(horizontal="left"))
    for row, label in ((3, "Período:"), (4, "Filtros:")):
        put(ws, "B%d" % row, label, LABEL_FONT, Alignment(horizontal="right"))
        put(ws, "C%d" % row, None, font(9), Alignment(horizontal="left", shrink_to_fit=True))
    for ref, title in (("A5", "Data e hora"), ("B5", "Ponto de ronda"), ("C5", "Problema")):
        put(ws, ref, title, font(10, bold=True), Alignment(horizontal="center", vertical="center"),
            HEADER_FILL, BOX)
    ws.row_dimensions[5].height = 18
    put(ws, "A6", None, font(10), Alignment(horizontal="center"), border=BOX)
    put(ws, "B6", None, font(10), Alignment(horizontal="left", indent=1), border=BOX)
    put(ws, "C6", None, font(10, color="FFC00000"), Alignment(horizontal="left", indent=1),
        border=BOX)
    ws.row_dimensions[6].height = 15
    put(ws, "A7", "Fim da lista de pontos lidos", LABEL_FONT, Alignment(horizontal="right"),
        border=Border(top=MEDIUM), merge_to="C7")
    page_setup(ws, False, "A1:C7", "$5:$5")
    save(wb, path)


def validation(path):
    """RondasValidacao.xlsx, the result of a round validation, on a grid of 30 columns.

    A8 installation name; I36 to I41 the summary (period, round start, round end,
    duration, checkpoint count, valid-read count; labels in A36 to A41); X45 report
    date; A47 round name; rows 49, 50 and 51 pattern rows for checkpoints not read, read
    without problem and read with a problem (D read time, J checkpoint, V warning; A the
    status word), deleted at the end; row 52 column titles, which become row 49; row 53
    closing line, below the rows written from 53 on.
    """
    wb, ws = new_book("Validação")
    for c in range(1, 31):
        ws.column_dimensions[get_column_letter(c)].width = 3.6
    heading(ws, "VALIDAÇÃO DE RONDA", "AD")

    put(ws, "A10", "Observações do supervisor:", LABEL_FONT, merge_to="P10")
    outline(ws, 11, 33, 1, 30, THIN)
    for r in range(11, 34):
        ws.row_dimensions[r].height = 12

    put(ws, "A35", "Resumo da validação:", LABEL_FONT, merge_to="P35")
    summary = ("Período:", "Início da ronda:", "Fim da ronda:", "Duração:",
               "Pontos de checagem:", "Leituras válidas:")
    for i, label in enumerate(summary):
        row = 36 + i
        put(ws, "A%d" % row, label, LABEL_FONT, Alignment(horizontal="left", indent=1),
            merge_to="H%d" % row)
        put(ws, "I%d" % row, None, font(10, bold=True), Alignment(horizontal="left"),
            merge_to="AD%d" % row)
        ws.row_dimensions[row].height = 14

    put(ws, "A46", "Ronda:", LABEL_FONT, merge_to="J46")
    put(ws, "A47", "Ronda", font(12, bold=True), merge_to="AD47")
    ws.row_dimensions[47].height = 18

    patterns = (
        (49, "NÃO LIDO", "FFC00000", "FFFFFFFF", font(10, italic=True, color="FF7F7F7F")),
        (50, "LIDO", "FF00B050", "FFFFFFFF", font(10)),
        (51, "PROBLEMA", "FFFFC000", "FF000000", font(10, bold=True, color="FFC00000")),
    )
    for row, word, fill, word_color, text_font in patterns:
        put(ws, "A%d" % row, word, font(8, bold=True, color=word_color),
            Alignment(horizontal="center", vertical="center"), PatternFill("solid", fgColor=fill),
            BOX, merge_to="C%d" % row)
        put(ws, "D%d" % row, None, font(10), Alignment(horizontal="center", vertical="center"),
            border=BOX, merge_to="I%d" % row)
        put(ws, "J%d" % row, None, font(10), Alignment(horizontal="left", vertical="center",
                                                       indent=1),
            border=BOX, merge_to="U%d" % row)
        put(ws, "V%d" % row, None, text_font, Alignment(horizontal="left", vertical="center",
                                                        indent=1),
            border=BOX, merge_to="AD%d" % row)
        ws.row_dimensions[row].height = 15
    for first, last, title in (("A", "C", "Estado"), ("D", "I", "Data e hora"),
                               ("J", "U", "Ponto de ronda"), ("V", "AD", "Aviso")):
        put(ws, "%s52" % first, title, font(10, bold=True),
            Alignment(horizontal="center", vertical="center"), HEADER_FILL, BOX,
            merge_to="%s52" % last)
    ws.row_dimensions[52].height = 18
    put(ws, "A53", "Fim da validação", LABEL_FONT, Alignment(horizontal="right"),
        border=Border(top=MEDIUM), merge_to="AD53")
    page_setup(ws, False, "A1:AD53", "$52:$52")
    save(wb, path)


def weekly(path):
    """RondasGraficos01.xlsx, four weeks of reads and warnings with two charts.

    A8 installation; X45 report date; B51 title; B52 text of the no-problem entry;
    row 54 C..AD weekday letters, 55 all reads, 56 reads without problem, 57 percentage
    (the charts in rows 10 to 43 read rows 54 to 57); row 99 D..AE weekday letters;
    row 100 pattern row of one warning state (A state text, D..AE counts), copied once
    per state before row 101 and deleted at the end; row 101 closing line.
    """
    wb, ws = new_book("Análise semanal")
    ws.column_dimensions["A"].width = 4
    ws.column_dimensions["B"].width = 22
    for c in range(3, 32):
        ws.column_dimensions[get_column_letter(c)].width = 4.6
    heading(ws, "ANÁLISE SEMANAL DE LEITURAS E AVISOS", "AE")

    put(ws, "B51", "Nº DE OCORRÊNCIAS ENTRE AS DATAS DE dd.mm.aaaa E dd.mm.aaaa",
        font(11, bold=True), merge_to="AE51")
    put(ws, "B52", "SEM PROBLEMAS - OK", font(10, bold=True, color="FF00B050"), merge_to="AE52")

    center = Alignment(horizontal="center", vertical="center")
    rows = ((54, "Dia", font(10), HEADER_FILL),
            (55, "Total de leituras", font(10), None),
            (56, "Sem problemas", font(10), None),
            (57, "% sem problemas", font(10), None))
    for row, label, f, fill in rows:
        put(ws, "B%d" % row, label, font(10, bold=True), Alignment(horizontal="left", indent=1),
            HEADER_FILL, BOX)
        for c in range(3, 31):
            put(ws, "%s%d" % (get_column_letter(c), row), None, f, center, fill, BOX,
                fmt="0")
    # Sample values only for the look of the template; the report overwrites all of them.
    for c in range(3, 31):
        col = get_column_letter(c)
        ws["%s54" % col] = "DSTQQSS"[(c - 3) % 7]
        ws["%s55" % col] = 0
        ws["%s56" % col] = 0
        ws["%s57" % col] = 0

    bars = BarChart()
    bars.type = "col"
    bars.grouping = "clustered"
    bars.title = "Leituras por dia"
    bars.y_axis.title = "Leituras"
    bars.add_data(Reference(ws, min_col=2, max_col=30, min_row=55, max_row=56), from_rows=True,
                  titles_from_data=True)
    bars.set_categories(Reference(ws, min_col=3, max_col=30, min_row=54))
    bars.legend.position = "b"
    bars.anchor = two_cells(0, 9, 31, 26)
    ws.add_chart(bars)

    line = LineChart()
    line.title = "Percentagem de leituras sem problemas"
    line.y_axis.title = "%"
    line.y_axis.scaling.min = 0
    line.y_axis.scaling.max = 100
    line.add_data(Reference(ws, min_col=2, max_col=30, min_row=57), from_rows=True,
                  titles_from_data=True)
    line.set_categories(Reference(ws, min_col=3, max_col=30, min_row=54))
    line.legend = None
    line.anchor = two_cells(0, 27, 31, 43)
    ws.add_chart(line)

    notes = ("Notas:",
             "Total de leituras: todas as leituras do dia, de 00:00:00 a 23:59:59.",
             "Sem problemas: leituras sem aviso; a percentagem é arredondada à unidade.",
             "Os sábados e domingos estão assinalados a azul.",
             "Estados de aviso: uma linha por estado activo, com a contagem de cada dia "
             "e uma nota com o nome do estado.")
    for i, text in enumerate(notes):
        put(ws, "B%d" % (60 + i), text, LABEL_FONT if i else font(9, bold=True),
            merge_to="AE%d" % (60 + i))
    for r in range(66, 98):
        ws.row_dimensions[r].height = 3
    ws.row_breaks.append(Break(id=97))

    put(ws, "A98", "OCORRÊNCIAS POR ESTADO DE AVISO", font(11, bold=True), merge_to="AE98")
    put(ws, "A99", "Estado / dia", font(10, bold=True), Alignment(horizontal="left", indent=1),
        HEADER_FILL, BOX, merge_to="C99")
    for c in range(4, 32):
        put(ws, "%s99" % get_column_letter(c), "DSTQQSS"[(c - 4) % 7], font(10), center,
            HEADER_FILL, BOX)
    put(ws, "A100", "Estado de aviso", font(10), Alignment(horizontal="left", indent=1),
        border=BOX, merge_to="C100")
    for c in range(4, 32):
        put(ws, "%s100" % get_column_letter(c), None, font(10, color="FFC00000"), center,
            border=BOX, fmt="0")
    put(ws, "A101", "Fim da análise", LABEL_FONT, Alignment(horizontal="right"),
        border=Border(top=MEDIUM), merge_to="AE101")
    page_setup(ws, True, "A1:AE101")
    save(wb, path)


def digest(path):
    """RondasResumo.xlsx, the round digest of a period: one row per pass, per round not
    walked, per round without checkpoints and per unpatrolled stretch.

    B2 period; B3 scope; B4 report date; row 6 column titles; rows 7 and 8 pattern rows
    (7 for "completa" and rows that are no exception, 8 for exceptions; A installation,
    B round, C start, D end, E duration, F status, G flags), copied for every row before
    row 9 and deleted at the end; row 9 closing line, right below the last row.
    """
    wb, ws = new_book("Resumo de rondas")
    widths = {"A": 26, "B": 24, "C": 19, "D": 19, "E": 11, "F": 15, "G": 60}
    for col, w in widths.items():
        ws.column_dimensions[col].width = w
    put(ws, "A1", "RESUMO DE RONDAS", font(14, bold=True, color="FF1F3864"), merge_to="G1")
    ws.row_dimensions[1].height = 21
    for row, label in ((2, "Período:"), (3, "Âmbito:"), (4, "Emitido em:")):
        put(ws, "A%d" % row, label, LABEL_FONT, Alignment(horizontal="right"))
        put(ws, "B%d" % row, "-", font(11, bold=True), Alignment(horizontal="left"),
            merge_to="G%d" % row)
    titles = ("Instalação", "Ronda", "Início", "Fim", "Duração", "Estado", "Observações")
    for c, title in enumerate(titles, start=1):
        put(ws, "%s6" % get_column_letter(c), title, font(10, bold=True),
            Alignment(horizontal="center", vertical="center"), HEADER_FILL, BOX)
    ws.row_dimensions[6].height = 18
    for row, status_font in ((7, font(10, bold=True, color="FF00B050")),
                             (8, font(10, bold=True, color="FFC00000"))):
        for c in range(1, 8):
            col = get_column_letter(c)
            f = status_font if col == "F" else font(10)
            align = Alignment(horizontal="center" if col in "CDEF" else "left",
                              vertical="center", indent=0 if col in "CDEF" else 1,
                              wrap_text=col == "G")
            put(ws, "%s%d" % (col, row), None, f, align, border=BOX)
        ws.row_dimensions[row].height = 15
    put(ws, "A9", "Fim do resumo", LABEL_FONT, Alignment(horizontal="right"),
        border=Border(top=MEDIUM), merge_to="G9")
    page_setup(ws, True, "A1:G9", "6:6")
    save(wb, path)


def two_cells(col1, row1, col2, row2):
    anchor = TwoCellAnchor()
    anchor._from = AnchorMarker(col=col1, row=row1)
    anchor.to = AnchorMarker(col=col2, row=row2)
    return anchor


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    read_points(os.path.join(folder, "RondasPnts.xlsx"))
    validation(os.path.join(folder, "RondasValidacao.xlsx"))
    weekly(os.path.join(folder, "RondasGraficos01.xlsx"))
    digest(os.path.join(folder, "RondasResumo.xlsx"))


if __name__ == "__main__":
    main()
