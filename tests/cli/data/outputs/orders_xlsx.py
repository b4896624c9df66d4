# Reads the workbook ivo wrote of examples/orders.kfm with openpyxl and
# checks what a spreadsheet user relies on. Prints one line per problem and
# "ok" when there is none.
import datetime
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
problems = []

amounts, customer_totals, grand_total = [], [], None
for row in sheet.iter_rows():
    values = [cell.value for cell in row]
    if "Grand total" in values:
        grand_total = row[-1]
    elif "Customer total" in values:
        customer_totals.append(row[-1].value)
    elif isinstance(row[1].value, int) and row[-1].value is not None:
        order, date, amount = row[1], row[2], row[-1]
        amounts.append(amount.value)
        if order.number_format != "0":
            problems.append(f"order {order.value}: number format {order.number_format!r}")
        if not isinstance(date.value, datetime.datetime) or date.number_format != "yyyy-mm-dd":
            problems.append(f"order {order.value}: date {date.value!r} in {date.number_format!r}")
        if not isinstance(amount.value, (int, float)) or amount.number_format != "#,##0.00":
            problems.append(f"order {order.value}: amount {amount.value!r} in {amount.number_format!r}")

if not amounts:
    problems.append("no order rows")
if grand_total is None or not isinstance(grand_total.value, (int, float)):
    problems.append(f"grand total {grand_total.value if grand_total else None!r} is not a number")
else:
    if round(sum(amounts), 2) != round(grand_total.value, 2):
        problems.append(f"the amounts sum to {sum(amounts):.2f}, the grand total is {grand_total.value:.2f}")
    if round(sum(customer_totals), 2) != round(grand_total.value, 2):
        problems.append(f"the customer totals sum to {sum(customer_totals):.2f}")
    if not grand_total.font.b:
        problems.append("the grand total is not bold")

title = sheet["A1"]
if title.value != "Orders by customer" or not title.font.b or title.font.sz != 14 or title.font.name != "Arial":
    problems.append(f"title {title.value!r}: bold {title.font.b}, {title.font.sz} points, {title.font.name}")
header = [cell.value for cell in sheet[2]]
if header[1:] != ["Order", "Date", "Ship via", "Total"]:
    problems.append(f"header row {header!r}")

print("\n".join(problems) if problems else "ok")
