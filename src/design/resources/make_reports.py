#!/usr/bin/env python3
"""Writes the describing reports' form files (overview.kfm, diagnostic.kfm,
variables.kfm) beside this script. The forms are ordinary report forms: their
page and sub-data bands walk lists of the described page through the events
DescribeStart / DescribeSkip, their expression variables take their values
through DescribeValue, and DescribeWhen / DescribeRow decide which optional
bands print and how a row looks. Edit this script, run it, and commit the
forms it writes."""

import os

HERE = os.path.dirname(os.path.abspath(__file__))


def q(text):
    return "'" + text.replace("'", "''") + "'"


class Form:
    def __init__(self, name, description):
        self.name = name
        self.description = description
        self.bands = []      # (name, text)
        self.vars = []       # text
        self.levels = []     # text

    def level(self, band, header=False):
        name = band + "Level"
        self.levels.append(
            f"      object {name}: TKelLevel\n        Visible = False\n"
            + ("        IsHeader = True\n" if header else "")
            + "      end\n")
        return name

    def var(self, name, level):
        self.vars.append(
            f"      object {name}: TKelExprVar\n        Visible = False\n"
            f"        DataType = dtypeString\n        OnGetData = DescribeValue\n"
            f"        UpdateLevel = {level}\n        AutoVar = False\n        ID = vidExprVar\n      end\n")
        return name

    def band(self, cls, name, height, labels, extra="", header_level=False, visible=True, level=None):
        lvl = level or self.level(name, header_level)
        text = (f"      object {name}: {cls}\n        Left = 0\n        Top = 0\n        Width = 720\n"
                f"        Height = {height}\n        Caption = ' '\n        ParentColor = True\n"
                f"        BandName = {q(name)}\n        Updatelevel = {lvl}\n")
        if not visible:
            text += "        Visible = False\n"
        text += extra
        for label in labels:
            text += label
        text += "      end\n"
        self.bands.append(text)
        return lvl

    def write(self, file_name, page_events=True):
        events = "      OnDataStart = DescribeStart\n      OnDataSkip = DescribeSkip\n" if page_events else ""
        text = (f"object {self.name}: TFormRoot\n"
                "  object Report: TKelReport\n    Width = 800\n    Height = 400\n    Prompt = False\n"
                "    PixelsPerInch = 96\n"
                "    object ReportPage: TKelGrouppage\n      Width = 760\n      Height = 400\n"
                "      Color = clWhite\n      ParentColor = False\n"
                "      PageSetup.Orientation = poPortrait\n      PageSetup.Size = psA4\n"
                "      PageSetup.Units = unitMiliMeters\n      PageSetup.Height = 297\n      PageSetup.Width = 210\n"
                "      PageSetup.LeftMargin = 12\n      PageSetup.RightMargin = 12\n"
                "      PageSetup.TopMargin = 12\n      PageSetup.BottomMargin = 12\n"
                "      PageSetup.Destination = destScreen\n"
                f"      Description = {q(self.description)}\n"
                "      Head = ReportHeader\n      PageHead = PageHeader\n      Detail = Detail\n"
                "      PageFoot = PageFooter\n      Foot = ReportFooter\n" + events)
        text += "".join(self.bands) + "".join(self.levels) + "".join(self.vars)
        text += "    end\n  end\nend\n"
        with open(os.path.join(HERE, file_name), "w") as f:
            f.write(text)


def text(name, left, top, width, caption, size=9, bold=False, italic=False, height=None, wrap=False, color=None):
    style = []
    if bold:
        style.append("fsBold")
    if italic:
        style.append("fsItalic")
    h = height or size + 7
    out = (f"        object {name}: TKelTextLabel\n          Left = {left}\n          Top = {top}\n"
           f"          Width = {width}\n          Height = {h}\n          Caption = {q(caption)}\n"
           f"          Font.Height = -{size + 3}\n          Font.Name = 'Arial'\n")
    if style:
        out += f"          Font.Style = [{', '.join(style)}]\n"
    if color:
        out += f"          Font.Color = {color}\n"
    out += "          ParentFont = False\n"
    if wrap:
        out += "          WrapText = True\n          Stretch = True\n"
    return out + "        end\n"


def value(name, left, top, width, variable, size=9, bold=False, wrap=False, height=None, color=None, back=None):
    h = height or size + 7
    out = (f"        object {name}: TKelvarlabel\n          Left = {left}\n          Top = {top}\n"
           f"          Width = {width}\n          Height = {h}\n          Variable = {variable}\n"
           f"          Font.Height = -{size + 3}\n          Font.Name = 'Arial'\n")
    if bold:
        out += "          Font.Style = [fsBold]\n"
    if color:
        out += f"          Font.Color = {color}\n"
    out += "          ParentFont = False\n"
    if back:
        out += f"          Color = {back}\n          Transparent = False\n"
    if wrap:
        out += "          WrapText = True\n          Stretch = True\n"
    return out + "        end\n"


def walking(extra_band, order=0):
    return (f"        Band = {extra_band}\n        Order = {order}\n"
            "        OnDataStart = DescribeStart\n        OnDataSkip = DescribeSkip\n")


# ---- Overview ----

def overview():
    f = Form("IvoOverview", "IVO Overview Report")
    head = f.level("ReportHeader", True)
    f.var("ReportDesc", head)
    f.var("ReportOwner", head)
    f.var("DetailDataSource", head)
    f.var("PageSetupValues", head)
    f.band("TKelBand", "ReportHeader", 140, [
        text("Title", 0, 0, 500, "IVO Overview Report", 16, bold=True, height=26),
        text("DescCaption", 0, 34, 120, "Description:", bold=True),
        value("DescValue", 124, 34, 560, "ReportDesc"),
        text("OwnerCaption", 0, 52, 120, "Form:", bold=True),
        value("OwnerValue", 124, 52, 300, "ReportOwner"),
        text("SourceCaption", 0, 70, 120, "DetailDataSource:", bold=True),
        value("SourceValue", 124, 70, 300, "DetailDataSource"),
        text("SetupTitle", 0, 96, 300, "Page Setup", 11, bold=True),
        value("SetupValues", 0, 116, 700, "PageSetupValues", 8, wrap=True, height=14),
    ], header_level=True, level=head, extra="        Stretch = True\n")
    tree = f.level("BandTree")
    f.band("TKelDataHeadBand", "BandTreeHead", 24, [text("TreeTitle", 0, 2, 300, "Band Tree", 11, bold=True)],
           extra="        Band = BandTree\n", header_level=True)
    f.var("TreeName", tree)
    f.band("TKelSubDataBand", "BandTree", 18, [
        "        object TreeRow: TKelvarlabel\n          Left = 0\n          Top = 0\n          Width = 600\n"
        "          Height = 18\n          Variable = TreeName\n          Font.Height = -16\n"
        "          Font.Name = 'Arial'\n          Font.Style = [fsBold, fsItalic]\n          ParentFont = False\n"
        "        end\n"], extra=walking("ReportHeader") + "        OnBeforePrint = DescribeRow\n", level=tree)
    f.band("TKelBand", "PageHeader", 22, [
        text("PageTitle", 0, 0, 400, "IVO Overview Report", 10, bold=True)], header_level=True)
    detail = f.level("Detail")
    names = ["BandName", "BandHeight", "BandColor", "BandBorder", "BandVisible", "BandNewPage", "BandRepeat",
             "BandStretch"]
    for n in names:
        f.var(n, detail)
    captions = ["Band", "Height", "Color", "Border", "Visible", "NewPage", "Repeat", "Stretch"]
    lefts = [0, 190, 250, 350, 440, 500, 565, 630]
    widths = [185, 55, 95, 85, 55, 60, 60, 60]
    cells = []
    for i, (n, c) in enumerate(zip(names, captions)):
        cells.append(text("Cap" + n, lefts[i], 0, widths[i], c, 8, bold=True))
        cells.append(value("Val" + n, lefts[i], 14, widths[i], n, 9, bold=(i == 0)))
    f.band("TKelBand", "Detail", 34, cells, level=detail,
           extra="        Color = clWhite\n        BorderType = btUnderLine\n        OnBeforePrint = DescribeRow\n")
    f.var("SubDataSource", detail)
    f.band("TKelSubBand", "SubDataInfo", 18, [
        text("SubDataCaption", 20, 0, 120, "SubDataSource:", 8, bold=True),
        value("SubDataValue", 144, 0, 300, "SubDataSource", 8)],
        extra="        Band = Detail\n        Above = False\n        Order = 0\n        OnPrintWhen = DescribeWhen\n",
        level=detail)
    f.var("GroupName", detail)
    f.var("GroupVarName", detail)
    f.band("TKelSubBand", "Groups", 18, [
        text("GroupsCaption", 20, 0, 60, "Groups", 8, bold=True),
        value("GroupNameValue", 84, 0, 200, "GroupName", 8),
        text("GroupVarCaption", 290, 0, 60, "Variable:", 8, bold=True),
        value("GroupVarValue", 354, 0, 200, "GroupVarName", 8)],
        extra="        Band = Detail\n        Above = False\n        Order = 1\n        OnPrintWhen = DescribeWhen\n",
        level=detail)
    labels = f.level("Labels")
    lnames = ["LabelTop", "LabelLeft", "LabelHeight", "LabelWidth", "LabelName", "LabelColor", "LabelType",
              "LabelFont", "LabelBorder", "LabelFormat"]
    for n in lnames:
        f.var(n, labels)
    f.var("LabelPropNames", labels)
    f.var("LabelPropValues", labels)
    lcaps = ["Top", "Left", "Height", "Width", "Name", "Color", "Type", "Font", "Border", "Format"]
    llefts = [20, 52, 84, 122, 160, 262, 332, 432, 512, 582]
    lwidths = [30, 30, 36, 36, 100, 68, 98, 78, 68, 118]
    head_cells = [text("LCap" + n, llefts[i], 0, lwidths[i], c, 7, bold=True)
                  for i, (n, c) in enumerate(zip(lnames, lcaps))]
    f.band("TKelDataHeadBand", "LabelsHead", 14, head_cells, extra="        Band = Labels\n", header_level=True)
    row = [value("LVal" + n, llefts[i], 0, lwidths[i], n, 7) for i, n in enumerate(lnames)]
    row.append(value("LPropNames", 160, 14, 150, "LabelPropNames", 7, wrap=True, height=11))
    row.append(value("LPropValues", 312, 14, 380, "LabelPropValues", 7, wrap=True, height=11))
    f.band("TKelSubDataBand", "Labels", 26, row, level=labels,
           extra=walking("Detail", 0) + "        Stretch = True\n        OnBeforePrint = DescribeRow\n"
           "        Color = clWhite\n")
    count = f.level("LabelsFoot")
    f.var("LabelCount", count)
    f.band("TKelDataFootBand", "LabelsFoot", 16, [
        text("LabelCountCaption", 20, 0, 80, "Label Count", 8, bold=True),
        value("LabelCountValue", 104, 0, 60, "LabelCount", 8)], extra="        Band = Labels\n", level=count)
    f.band("TKelBand", "PageFooter", 18, [], header_level=False, visible=False)
    foot = f.level("ReportFooter")
    f.var("BandCount", foot)
    f.band("TKelBand", "ReportFooter", 20, [
        text("BandCountCaption", 0, 2, 80, "Band Count", 9, bold=True),
        value("BandCountValue", 84, 2, 60, "BandCount")], level=foot)
    f.write("overview.kfm")


# ---- Diagnostic ----

def diagnostic():
    f = Form("IvoDiagForm", "Diagnostic Report")
    # The report header would be a title page of its own: the title heads
    # every page instead.
    f.band("TKelBand", "ReportHeader", 5, [], header_level=True, visible=False)
    f.band("TKelBand", "PageHeader", 30, [text("Title", 0, 0, 500, "Diagnostic Report", 16, bold=True,
                                               height=26)], header_level=True)
    f.band("TKelBand", "Detail", 4, [])
    sections = [
        ("UpdateLevelErrors", "Severe Problems", " UpdateLevel Errors", "UpdateLevelFooter", 0),
        ("DataSourceErrors", None, " DataSource Errors", None, 1),
        ("BlankLabelErrors", "Possible Errors", " Blank Label Errors", "blanklabsum", 2),
        ("MiscErrors", "Suggestions and Hints", "  Misc Errors", "MiscSummary", 3),
    ]
    for band, group, title, summary, order in sections:
        head_labels = []
        top = 0
        if group:
            head_labels.append(text(band + "Group", 0, 4, 500, group, 13, bold=True, height=22, color="clMaroon"))
            top = 28
        head_labels.append(text(band + "Title", 0, top, 500, title, 11, bold=True))
        f.band("TKelDataHeadBand", band + "Head", top + 22, head_labels, extra=f"        Band = {band}\n",
               header_level=True)
        level = f.level(band)
        f.var(band + "Finding", level)
        f.band("TKelSubDataBand", band, 18, [value(band + "Text", 12, 2, 690, band + "Finding", 9, wrap=True,
                                                   height=14)],
               extra=walking("Detail", order) + "        Stretch = True\n", level=level)
        if summary:
            foot = f.level(band + "Foot")
            f.var(summary, foot)
            f.band("TKelDataFootBand", band + "Foot", 24, [value(band + "Summary", 12, 4, 690, summary, 9,
                                                                 wrap=True, height=14, color="clNavy")],
                   extra=f"        Band = {band}\n        Stretch = True\n", level=foot)
    f.band("TKelBand", "PageFooter", 18, [], visible=False)
    f.band("TKelBand", "ReportFooter", 5, [], visible=False)
    f.write("diagnostic.kfm")


# ---- Variables ----

def variables():
    f = Form("KELVREPForm", "Data Control Center Report")
    f.band("TKelBand", "ReportHeader", 5, [], header_level=True, visible=False)
    ph = f.level("PageHeader", True)
    f.var("PageNumberText", ph)
    f.var("PrintedAt", ph)
    f.band("TKelBand", "PageHeader", 48, [
        text("Title", 0, 0, 500, "Data Control Center Report", 16, bold=True, height=26),
        value("PageNumberValue", 0, 30, 200, "PageNumberText", 8),
        value("PrintedAtValue", 480, 30, 220, "PrintedAt", 8)], level=ph)
    detail = f.level("Detail")
    for n in ["FormName", "ReportName", "ReportPageName"]:
        f.var(n, detail)
    f.band("TKelBand", "Detail", 56, [
        text("FormNameCaption", 0, 2, 120, "Form Name", bold=True), value("FormNameValue", 130, 2, 400, "FormName"),
        text("ReportNameCaption", 0, 18, 120, "ReportName", bold=True),
        value("ReportNameValue", 130, 18, 400, "ReportName"),
        text("PageNameCaption", 0, 34, 120, "Report Page Name", bold=True),
        value("PageNameValue", 130, 34, 400, "ReportPageName")], level=detail)
    green = "12639424"  # money green
    sections = [
        ("Guides", "Data Source Guides", ["DataSource Name", "Update Level", ""], ["GuideName", "GuideLevel"]),
        ("Totals", "Total Variables", ["Used", "TotaLVar Name", "Target Var Name", "Update Level", "Levels Match?"],
         ["TotalUsed", "TotalName", "TotalTarget", "TotalLevel", "TotalMatch"]),
        ("Exprs", "Expression Variables", ["Used", "Variable Name", "Type", "Update Level", "Event"],
         ["ExprUsed", "ExprName", "ExprType", "ExprLevel", "ExprEvent"]),
        ("DBVars", "Database Variables", ["Used", "Variable Name", "DataSource", "DataField", "Update Level",
                                          "Levels Match?"],
         ["DBUsed", "DBName", "DBSource", "DBField", "DBLevel", "DBMatch"]),
    ]
    for order, (band, title, caps, names) in enumerate(sections):
        lefts = [0, 60, 220, 360, 480, 600] if band != "Guides" else [0, 260, 420]
        widths = [56, 156, 136, 116, 116, 100] if band != "Guides" else [256, 156, 80]
        cells = [text(band + "Title", 0, 4, 300, title, 11, bold=True, height=18)]
        cells[0] = cells[0].replace("          ParentFont = False\n",
                                    f"          ParentFont = False\n          Color = {green}\n"
                                    "          Transparent = False\n")
        cells += [text(band + "Cap" + str(i), lefts[i], 26, widths[i], c, 8, bold=True)
                  for i, c in enumerate(caps) if c]
        f.band("TKelDataHeadBand", band + "Head", 42, cells, extra=f"        Band = {band}\n", header_level=True)
        level = f.level(band)
        for n in names:
            f.var(n, level)
        row = [value(band + "V" + str(i), lefts[i], 1, widths[i], n, 8) for i, n in enumerate(names)]
        if band == "Guides":
            f.var("GuideAuto", level)
            row.append(value("GuideAutoValue", lefts[2], 1, widths[2], "GuideAuto", 8, back="clYellow"))
        f.band("TKelSubDataBand", band, 16, row,
               extra=walking("Detail", order) + "        OnBeforePrint = DescribeRow\n", level=level)
        if band == "Guides":
            vl = f.level("GuideVars")
            for n in ["VarUsed", "VarField", "VarName"]:
                f.var(n, vl)
            f.band("TKelDataHeadBand", "GuideVarsHead", 16, [
                text("GVCap0", 20, 0, 50, "Used", 8, bold=True), text("GVCap1", 80, 0, 200, "Field Name", 8, bold=True),
                text("GVCap2", 290, 0, 250, "Variable Name", 8, bold=True)],
                extra="        Band = GuideVars\n", header_level=True)
            f.band("TKelSubDataBand", "GuideVars", 15, [
                value("GVUsed", 20, 0, 50, "VarUsed", 8), value("GVField", 80, 0, 200, "VarField", 8),
                value("GVName", 290, 0, 250, "VarName", 8)],
                extra=walking("Guides", 0) + "        OnBeforePrint = DescribeRow\n", level=vl)
            f.var("UnusedFields", level)
            f.band("TKelSubBand", "GuideFields", 16, [
                text("UnusedCaption", 20, 0, 200, "Fields Not defined as IVO Vars:", 8, bold=True),
                value("UnusedValue", 224, 0, 470, "UnusedFields", 8, wrap=True, height=12)],
                extra="        Band = Guides\n        Above = False\n        Order = 0\n"
                      "        OnPrintWhen = DescribeWhen\n        Stretch = True\n", level=level)
    f.band("TKelBand", "PageFooter", 18, [], visible=False)
    f.band("TKelBand", "ReportFooter", 5, [], visible=False)
    f.write("variables.kfm")


if __name__ == "__main__":
    overview()
    diagnostic()
    variables()
