#!/usr/bin/python3
"""The orders workload written by hand with ReportLab, for comparison.

    reportlab_orders.py DATABASE OUT.pdf

The same report as bench/orders.kfm: A4 portrait with 10 mm margins; a page
header with the title and six column captions; a group on the customer with
the customer in its header and the sum of the prices in its footer; a 5 mm
detail band with Id, Date, City, Product, Qty and Price; a page footer
"Page N". Liberation Sans (what "Arial" resolves to for the ivo run) is
embedded as a TrueType subset, as ivo's PDF does.

Written the fastest way ReportLab's canvas offers: one text object per page
with the font set only when it changes, right-aligned texts measured with
the C-accelerated stringWidth, the rows read straight from sqlite3. Paging
(a band that does not fit starts a new page) and the group sums are done
here, as a program without a report engine must.
"""

import sqlite3
import sys

from reportlab.lib.pagesizes import A4
from reportlab.lib.units import mm
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

FONT_DIR = "/usr/share/fonts/truetype/liberation2/"
REGULAR = "LiberationSans"
BOLD = "LiberationSans-Bold"

MARGIN = 10 * mm
PAGE_WIDTH, PAGE_HEIGHT = A4
TOP = PAGE_HEIGHT - MARGIN
BOTTOM = MARGIN

PAGE_HEADER = 15 * mm
PAGE_FOOTER = 6 * mm
GROUP_HEADER = 6 * mm
GROUP_FOOTER = 6 * mm
DETAIL = 5 * mm

# (caption, column index in the query's row, left mm, width mm, right-aligned)
COLUMNS = [
    ("Id", 0, 0, 15, True),
    ("Date", 6, 20, 25, False),
    ("City", 2, 50, 35, False),
    ("Product", 3, 90, 40, False),
    ("Qty", 4, 135, 15, True),
    ("Price", 5, 160, 30, True),
]
PRICE = COLUMNS[5]


class Writer:
    def __init__(self, path):
        self.canvas = canvas.Canvas(path, pagesize=A4, initialFontName=REGULAR, initialFontSize=9)
        self.canvas.setTitle("Orders by customer")
        self.page = 0
        self.text = None
        self.font = None
        self.y = TOP

    def begin_page(self):
        self.page += 1
        self.text = self.canvas.beginText()
        self.font = None
        self.y = TOP
        self.string(0, 0, 190, "Orders by customer", BOLD, 14, False)
        for caption, _, left, width, right in COLUMNS:
            self.string(left, 9, width, caption, BOLD, 9, right)
        self.y -= PAGE_HEADER

    def end_page(self):
        # The page footer at the foot of the page, centred.
        self.y = BOTTOM + PAGE_FOOTER
        label = "Page %d" % self.page
        width = pdfmetrics.stringWidth(label, REGULAR, 8)
        self.set_font(REGULAR, 8)
        self.text.setTextOrigin(MARGIN + (190 * mm - width) / 2, self.y - 1 * mm - 8 * 0.905)
        self.text.textOut(label)
        self.canvas.drawText(self.text)
        self.canvas.showPage()

    def set_font(self, name, size):
        if self.font != (name, size):
            self.text.setFont(name, size)
            self.font = (name, size)

    def string(self, left_mm, top_mm, width_mm, value, font, size, right):
        # Top of the label plus the font's ascent gives the baseline.
        self.set_font(font, size)
        baseline = self.y - top_mm * mm - size * 0.905
        x = MARGIN + left_mm * mm
        if right:
            x += width_mm * mm - pdfmetrics.stringWidth(value, font, size)
        self.text.setTextOrigin(x, baseline)
        self.text.textOut(value)

    def room_for(self, height):
        if self.y - height < BOTTOM + PAGE_FOOTER:
            self.end_page()
            self.begin_page()

    def group_header(self, customer):
        self.room_for(GROUP_HEADER)
        self.string(0, 0, 90, customer, BOLD, 10, False)
        self.y -= GROUP_HEADER

    def detail(self, row):
        self.room_for(DETAIL)
        for _, index, left, width, right in COLUMNS:
            value = row[index]
            if index == 5:
                text = "%.2f" % value
            else:
                text = str(value)
            self.string(left, 0, width, text, REGULAR, 9, right)
        self.y -= DETAIL

    def group_footer(self, total):
        self.room_for(GROUP_FOOTER)
        _, _, left, width, right = PRICE
        self.string(left, 0, width, "%.2f" % total, BOLD, 9, right)
        self.y -= GROUP_FOOTER

    def save(self):
        self.end_page()
        self.canvas.save()


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: reportlab_orders.py DATABASE OUT.pdf\n")
        return 2
    pdfmetrics.registerFont(TTFont(REGULAR, FONT_DIR + "LiberationSans-Regular.ttf"))
    pdfmetrics.registerFont(TTFont(BOLD, FONT_DIR + "LiberationSans-Bold.ttf"))
    connection = sqlite3.connect(sys.argv[1])
    rows = connection.execute("SELECT * FROM orders ORDER BY customer, id")
    writer = Writer(sys.argv[2])
    writer.begin_page()
    customer = None
    total = 0.0
    for row in rows:
        if row[1] != customer:
            if customer is not None:
                writer.group_footer(total)
            customer = row[1]
            total = 0.0
            writer.group_header(customer)
        writer.detail(row)
        total += row[5]
    if customer is not None:
        writer.group_footer(total)
    writer.save()
    print("pages=%d" % writer.page)
    return 0


if __name__ == "__main__":
    sys.exit(main())
