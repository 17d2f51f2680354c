"""Writes the small documents the document-service tests convert: makefixtures.py FOLDER [LINK_URL],
or the benchmark's: makefixtures.py --bench FOLDER. The lesson test imports it for its presentation."""
import os
import random
import struct
import sys
import zipfile
import zlib

CT = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
RELS_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
DOC_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def package(path, parts, compression=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(path, "w", compression) as z:
        for name, text in parts.items():
            z.writestr(name, text)


def content_types(overrides):
    items = "".join('<Override PartName="%s" ContentType="%s"/>' % o for o in overrides)
    return (CT + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Default Extension="png" ContentType="image/png"/>' + items + '</Types>')


def rels(items):
    body = "".join('<Relationship Id="%s" Type="%s" Target="%s"%s/>' % i for i in items)
    return CT + '<Relationships xmlns="%s">%s</Relationships>' % (RELS_NS, body)


def docx_parts(body, document_rels=()):
    parts = {
        "[Content_Types].xml": content_types([("/word/document.xml",
            "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml")]),
        "_rels/.rels": rels([("rId1", DOC_REL + "/officeDocument", "word/document.xml", "")]),
        "word/document.xml": CT + '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
            ' xmlns:r="%s" xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"'
            ' xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"'
            ' xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><w:body>%s</w:body></w:document>'
            % (DOC_REL, body),
    }
    if document_rels:
        parts["word/_rels/document.xml.rels"] = rels(document_rels)
    return parts


def paragraph(text):
    return "<w:p><w:r><w:t>%s</w:t></w:r></w:p>" % text


def linked_picture(rid):
    return ('<w:p><w:r><w:drawing><wp:inline><wp:extent cx="914400" cy="914400"/><wp:docPr id="%d" name="p%d"/>'
            '<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic>'
            '<pic:nvPicPr><pic:cNvPr id="%d" name="p%d"/><pic:cNvPicPr/></pic:nvPicPr>'
            '<pic:blipFill><a:blip r:link="%s"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>'
            '<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="914400" cy="914400"/></a:xfrm>'
            '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>'
            '</wp:inline></w:drawing></w:r></w:p>') % (len(rid), len(rid), len(rid) + 10, len(rid), rid)


def pptx_parts(slides, backgrounds=()):
    """A presentation of one text a slide; backgrounds, when given, colours slide i with the i-th
    RRGGBB colour."""
    p = "http://schemas.openxmlformats.org/presentationml/2006/main"
    a = "http://schemas.openxmlformats.org/drawingml/2006/main"
    overrides = [("/ppt/presentation.xml", "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml")]
    pres_rels = []
    ids = ""
    parts = {}
    for i, text in enumerate(slides, 1):
        overrides.append(("/ppt/slides/slide%d.xml" % i, "application/vnd.openxmlformats-officedocument.presentationml.slide+xml"))
        pres_rels.append(("rId%d" % i, DOC_REL + "/slide", "slides/slide%d.xml" % i, ""))
        ids += '<p:sldId id="%d" r:id="rId%d"/>' % (255 + i, i)
        background = ('<p:bg><p:bgPr><a:solidFill><a:srgbClr val="%s"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>'
                      % backgrounds[i - 1]) if backgrounds else ""
        parts["ppt/slides/slide%d.xml" % i] = (CT + '<p:sld xmlns:p="%s" xmlns:a="%s" xmlns:r="%s"><p:cSld>%s<p:spTree>'
            '<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
            '<p:sp><p:nvSpPr><p:cNvPr id="2" name="t"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>'
            '<p:spPr><a:xfrm><a:off x="914400" y="914400"/><a:ext cx="6000000" cy="1000000"/></a:xfrm>'
            '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>'
            '<p:txBody><a:bodyPr/><a:p><a:r><a:rPr lang="en-US" sz="4000"/><a:t>%s</a:t></a:r></a:p></p:txBody></p:sp>'
            '</p:spTree></p:cSld></p:sld>') % (p, a, DOC_REL, background, text)
    parts["[Content_Types].xml"] = content_types(overrides)
    parts["_rels/.rels"] = rels([("rId1", DOC_REL + "/officeDocument", "ppt/presentation.xml", "")])
    parts["ppt/_rels/presentation.xml.rels"] = rels(pres_rels)
    parts["ppt/presentation.xml"] = (CT + '<p:presentation xmlns:p="%s" xmlns:r="%s"><p:sldIdLst>%s</p:sldIdLst>'
        '<p:sldSz cx="9144000" cy="6858000"/><p:notesSz cx="6858000" cy="9144000"/></p:presentation>') % (p, DOC_REL, ids)
    return parts


def xlsx_parts():
    s = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    return {
        "[Content_Types].xml": content_types([
            ("/xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"),
            ("/xl/worksheets/sheet1.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml")]),
        "_rels/.rels": rels([("rId1", DOC_REL + "/officeDocument", "xl/workbook.xml", "")]),
        "xl/_rels/workbook.xml.rels": rels([("rId1", DOC_REL + "/worksheet", "worksheets/sheet1.xml", "")]),
        "xl/workbook.xml": CT + '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="S" sheetId="1" r:id="rId1"/>'
            '</sheets></workbook>' % (s, DOC_REL),
        "xl/worksheets/sheet1.xml": CT + '<worksheet xmlns="%s"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>'
            'lesson</t></is></c><c r="B1"><v>42</v></c></row></sheetData></worksheet>' % s,
    }


def pdf(pages):
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None,
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for i in range(pages):
        text = "BT /F1 48 Tf 72 700 Td (Page %d) Tj ET" % (i + 1)
        objects.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text))
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >>"
                       " /Contents %d 0 R >>" % len(objects))
        kids.append("%d 0 R" % len(objects))
    objects[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(kids), pages)
    out = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += ("%d 0 obj\n%s\nendobj\n" % (number, body)).encode()
    xref = len(out)
    out += ("xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)).encode()
    out += "".join("%010d 00000 n \n" % o for o in offsets).encode()
    out += ("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)).encode()
    return out


def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    rows = b"".join(b"\x00" + b"".join(bytes([(x * 4) % 256, (y * 4) % 256, 128]) for x in range(width))
                    for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def compound(stream_names):
    """An OLE2 header followed by directory-like UTF-16 names: enough for the type check."""
    head = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\x00" * 504
    names = b"".join(n.encode("utf-16-le").ljust(64, b"\x00") + b"\x00" * 64 for n in stream_names)
    return head + names + bytes(random.Random(7).getrandbits(8) for _ in range(2048))


def bench(folder):
    """The benchmarks' documents: presentations of 3, 20 and 30 slides and a 50-page PDF."""
    os.makedirs(folder, exist_ok=True)
    for slides in (3, 20, 30):
        package(os.path.join(folder, "deck%d.pptx" % slides),
                pptx_parts(["Slide %d of the lesson" % i for i in range(1, slides + 1)]))
    open(os.path.join(folder, "paper50.pdf"), "wb").write(pdf(50))


def main():
    if sys.argv[1] == "--bench":
        return bench(sys.argv[2])
    folder = sys.argv[1]
    link = sys.argv[2] if len(sys.argv) > 2 else "http://127.0.0.1:9/picture.png"
    os.makedirs(folder, exist_ok=True)
    put = lambda name, data: open(os.path.join(folder, name), "wb").write(data)
    path = lambda name: os.path.join(folder, name)

    package(path("deck.pptx"), pptx_parts(["First slide", "Second slide", "Third slide"]))
    package(path("letter.docx"), docx_parts(paragraph("Dear class,") + paragraph("see you at nine.")))
    package(path("sheet.xlsx"), xlsx_parts())
    put("paper.pdf", pdf(3))
    put("picture.png", png(64, 48))
    put("secret.png", png(32, 32))

    # Hostile files.
    whole = open(path("deck.pptx"), "rb").read()
    put("truncated.pptx", whole[: len(whole) // 2])
    put("random.pptx", bytes(random.Random(1).getrandbits(8) for _ in range(4096)))
    put("text.pptx", b"this is not a presentation at all\n" * 20)
    put("encrypted.doc", compound(["Root Entry", "EncryptionInfo", "EncryptedPackage"]))
    put("empty.pptx", b"")
    put("broken.pdf", b"%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\ntrailer << >>\n%%EOF\n")
    bomb = docx_parts(paragraph("small"))
    package(path("bomb.docx"), bomb)
    with zipfile.ZipFile(path("bomb.docx"), "a", zipfile.ZIP_DEFLATED) as z:
        z.writestr("word/media/filler.bin", b"\x00" * (64 * 1024 * 1024))
    package(path("linked.docx"), docx_parts(
        paragraph("linked pictures") + linked_picture("rId7") + linked_picture("rId8"),
        [("rId7", DOC_REL + "/image", link, ' TargetMode="External"'),
         ("rId8", DOC_REL + "/image", "file://" + path("secret.png"), ' TargetMode="External"')]))


if __name__ == "__main__":
    main()
