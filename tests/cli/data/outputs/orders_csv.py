# Parses the CSV ivo wrote of examples/orders.kfm with Python's csv module and
# compares it with the orders of the database. Prints one line per problem
# and "ok" when there is none.
import csv
import sqlite3
import sys

with open(sys.argv[1], newline="", encoding="utf-8") as text:
    raw = text.read()
rows = list(csv.reader(raw.splitlines(keepends=True)))
problems = []
if "\r\n" not in raw or raw.replace("\r\n", "").count("\n"):
    problems.append("lines do not end in CR LF")
if rows[0] != ["Order", "Date", "Ship via", "Total"]:
    problems.append(f"header {rows[0]!r}")

database = sqlite3.connect(sys.argv[2])
orders = database.execute(
    "SELECT o.id, o.order_date, o.ship_via, o.total FROM orders o JOIN customers c ON c.id = o.customer_id "
    "ORDER BY c.name, o.id").fetchall()
if len(rows) - 1 != len(orders):
    problems.append(f"{len(rows) - 1} rows for {len(orders)} orders")
for row, (order, date, ship_via, total) in zip(rows[1:], orders):
    # Numbers as data: a point for decimals, no thousand separators.
    expected = [str(order), str(date)[:10], ship_via, f"{total:.2f}"]
    if row != expected:
        problems.append(f"row {row!r}, expected {expected!r}")
        break
print("\n".join(problems) if problems else "ok")
