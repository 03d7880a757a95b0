// Small but real office files for composed documents: a Word document and an Excel sheet (both ZIP
// packages of XML parts, stored without compression) and a one-page PDF.
import { crc32 } from "node:zlib";

/** A ZIP archive of the given {name, text} entries, stored (method 0). */
export function zip(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const { name, text } of entries) {
    const nameBuf = Buffer.from(name, "utf8");
    const data = Buffer.from(text, "utf8");
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x0800, 6); // names in UTF-8
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBuf.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x0800, 8);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBuf.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBuf, data);
    centrals.push(central, nameBuf);
    offset += local.length + nameBuf.length + data.length;
  }
  const dir = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(dir.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, dir, end]);
}

const xml = (s) =>
  String(s).replace(
    /[&<>"]/g,
    (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" })[c],
  );

const XML_HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>';

// The package's list of part types: the XML defaults and one override per main part.
const contentTypes = (overrides) => ({
  name: "[Content_Types].xml",
  text:
    XML_HEAD +
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
    '<Default Extension="xml" ContentType="application/xml"/>' +
    overrides
      .map(
        ([part, type]) =>
          `<Override PartName="${part}" ContentType="${type}"/>`,
      )
      .join("") +
    "</Types>",
});

/** A Word document whose paragraphs are the given lines. */
export function docx(lines) {
  const body = lines
    .map(
      (l) => `<w:p><w:r><w:t xml:space="preserve">${xml(l)}</w:t></w:r></w:p>`,
    )
    .join("");
  return zip([
    contentTypes([
      [
        "/word/document.xml",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
      ],
    ]),
    {
      name: "_rels/.rels",
      text:
        XML_HEAD +
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>' +
        "</Relationships>",
    },
    {
      name: "word/document.xml",
      text:
        XML_HEAD +
        '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">' +
        `<w:body>${body}</w:body></w:document>`,
    },
  ]);
}

/** An Excel workbook of one sheet; `rows` are arrays of texts and numbers. */
export function xlsx(rows) {
  const col = (i) => String.fromCharCode(65 + i);
  const sheetRows = rows
    .map(
      (row, r) =>
        `<row r="${r + 1}">` +
        row
          .map((v, c) =>
            typeof v === "number"
              ? `<c r="${col(c)}${r + 1}"><v>${v}</v></c>`
              : `<c r="${col(c)}${r + 1}" t="inlineStr"><is><t>${xml(v)}</t></is></c>`,
          )
          .join("") +
        "</row>",
    )
    .join("");
  const rel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  return zip([
    contentTypes([
      [
        "/xl/workbook.xml",
        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
      ],
      [
        "/xl/worksheets/sheet1.xml",
        "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
      ],
    ]),
    {
      name: "_rels/.rels",
      text:
        XML_HEAD +
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
        `<Relationship Id="rId1" Type="${rel}/officeDocument" Target="xl/workbook.xml"/></Relationships>`,
    },
    {
      name: "xl/workbook.xml",
      text:
        XML_HEAD +
        `<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="${rel}">` +
        '<sheets><sheet name="Счёт" sheetId="1" r:id="rId1"/></sheets></workbook>',
    },
    {
      name: "xl/_rels/workbook.xml.rels",
      text:
        XML_HEAD +
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
        `<Relationship Id="rId1" Type="${rel}/worksheet" Target="worksheets/sheet1.xml"/></Relationships>`,
    },
    {
      name: "xl/worksheets/sheet1.xml",
      text:
        XML_HEAD +
        '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">' +
        `<sheetData>${sheetRows}</sheetData></worksheet>`,
    },
  ]);
}

// PDF text strings: the standard fonts know no Cyrillic, so the page carries the document's id and
// the title travels in the document information as UTF-16 (which every reader shows).
const utf16hex = (s) => {
  const be = Buffer.from("\ufeff" + s, "utf16le").swap16();
  return "<" + be.toString("hex").toUpperCase() + ">";
};

/** A one-page PDF with the title in its information and a line of ASCII text on the page. */
export function pdf(title, pageText) {
  const ascii = String(pageText)
    .replace(/[^\x20-\x7e]/g, "?")
    .replace(/[()\\]/g, "\\$&");
  const stream = `BT /F1 14 Tf 72 770 Td (${ascii}) Tj ET`;
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    `<< /Length ${Buffer.byteLength(stream)} >>\nstream\n${stream}\nendstream`,
    `<< /Title ${utf16hex(title)} /Producer (Qelt stand-in) >>`,
  ];
  let out = "%PDF-1.4\n";
  const offsets = [];
  objects.forEach((body, i) => {
    offsets.push(Buffer.byteLength(out));
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = Buffer.byteLength(out);
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const o of offsets) out += String(o).padStart(10, "0") + " 00000 n \n";
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R /Info 6 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, "latin1");
}

// ---- PowerPoint --------------------------------------------------------------------------------

const PML = "http://schemas.openxmlformats.org/presentationml/2006/main";
const DML = "http://schemas.openxmlformats.org/drawingml/2006/main";
const REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships";
const PML_TYPE = "application/vnd.openxmlformats-officedocument.presentationml";

const rels = (list) =>
  XML_HEAD +
  `<Relationships xmlns="${PKG_REL}">` +
  list.map(([id, type, target]) => `<Relationship Id="${id}" Type="${REL}/${type}" Target="${target}"/>`).join("") +
  "</Relationships>";

const solid = (hex) => `<a:solidFill><a:srgbClr val="${hex}"/></a:solidFill>`;

// The theme part every package needs: colours, fonts and the three fill, line and effect styles.
function pptTheme(bg, fg) {
  const three = (one) => one + one + one;
  return (
    XML_HEAD +
    `<a:theme xmlns:a="${DML}" name="Qelt"><a:themeElements>` +
    '<a:clrScheme name="Qelt">' +
    `<a:dk1><a:srgbClr val="${fg}"/></a:dk1><a:lt1><a:srgbClr val="${bg}"/></a:lt1>` +
    '<a:dk2><a:srgbClr val="333333"/></a:dk2><a:lt2><a:srgbClr val="EEEEEE"/></a:lt2>' +
    ["D4F36B", "4F5BD5", "D97757", "10A37F", "4285F4", "8A8F98"]
      .map((c, i) => `<a:accent${i + 1}><a:srgbClr val="${c}"/></a:accent${i + 1}>`)
      .join("") +
    '<a:hlink><a:srgbClr val="4F5BD5"/></a:hlink><a:folHlink><a:srgbClr val="8A8F98"/></a:folHlink>' +
    "</a:clrScheme>" +
    '<a:fontScheme name="Qelt"><a:majorFont><a:latin typeface="Arial"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont>' +
    '<a:minorFont><a:latin typeface="Arial"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme>' +
    '<a:fmtScheme name="Qelt">' +
    `<a:fillStyleLst>${three('<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>')}</a:fillStyleLst>` +
    `<a:lnStyleLst>${three('<a:ln w="9525"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>')}</a:lnStyleLst>` +
    `<a:effectStyleLst>${three("<a:effectStyle><a:effectLst/></a:effectStyle>")}</a:effectStyleLst>` +
    `<a:bgFillStyleLst>${three('<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>')}</a:bgFillStyleLst>` +
    "</a:fmtScheme></a:themeElements></a:theme>"
  );
}

const emptyTree =
  '<p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/></p:spTree>';

/** A text box at (x, y) of the given size (EMU) with one paragraph per line. */
function textBox(id, name, [x, y, w, h], lines, size, fg) {
  const paras = lines
    .map((l) => `<a:p><a:r><a:rPr lang="ru-RU" sz="${size}">${solid(fg)}</a:rPr><a:t>${xml(l)}</a:t></a:r></a:p>`)
    .join("");
  return (
    `<p:sp><p:nvSpPr><p:cNvPr id="${id}" name="${name}"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>` +
    `<p:spPr><a:xfrm><a:off x="${x}" y="${y}"/><a:ext cx="${w}" cy="${h}"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>` +
    `<p:txBody><a:bodyPr wrap="square"/><a:lstStyle/>${paras || "<a:p/>"}</p:txBody></p:sp>`
  );
}

/**
 * A PowerPoint file of 16:9 slides, each with its title and its bullets, on the theme's colours
 * (`bg` and `fg` as "RRGGBB"): master, layout, theme and slides, as the readers require.
 */
export function pptx(slides, { bg = "F4F4F1", fg = "121212" } = {}) {
  const W = 12192000;
  const H = 6858000;
  const slideParts = slides.map((s, i) => ({
    name: `ppt/slides/slide${i + 1}.xml`,
    text:
      XML_HEAD +
      `<p:sld xmlns:a="${DML}" xmlns:r="${REL}" xmlns:p="${PML}"><p:cSld>` +
      `<p:bg><p:bgPr>${solid(bg)}<a:effectLst/></p:bgPr></p:bg>` +
      emptyTree.replace(
        "</p:spTree>",
        textBox(2, "Title", [600000, 500000, W - 1200000, 1200000], [s.title], 3600, fg) +
          textBox(3, "Body", [600000, 1900000, W - 1200000, H - 2500000], s.bullets ?? [], 2000, fg) +
          "</p:spTree>",
      ) +
      '</p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>',
  }));
  return zip([
    contentTypes([
      ["/ppt/presentation.xml", `${PML_TYPE}.presentation.main+xml`],
      ["/ppt/slideMasters/slideMaster1.xml", `${PML_TYPE}.slideMaster+xml`],
      ["/ppt/slideLayouts/slideLayout1.xml", `${PML_TYPE}.slideLayout+xml`],
      ["/ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"],
      ...slideParts.map((p) => ["/" + p.name, `${PML_TYPE}.slide+xml`]),
    ]),
    { name: "_rels/.rels", text: rels([["rId1", "officeDocument", "ppt/presentation.xml"]]) },
    {
      name: "ppt/presentation.xml",
      text:
        XML_HEAD +
        `<p:presentation xmlns:a="${DML}" xmlns:r="${REL}" xmlns:p="${PML}">` +
        '<p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst>' +
        `<p:sldIdLst>${slideParts.map((_, i) => `<p:sldId id="${256 + i}" r:id="rId${i + 3}"/>`).join("")}</p:sldIdLst>` +
        `<p:sldSz cx="${W}" cy="${H}"/><p:notesSz cx="${H}" cy="${W}"/></p:presentation>`,
    },
    {
      name: "ppt/_rels/presentation.xml.rels",
      text: rels([
        ["rId1", "slideMaster", "slideMasters/slideMaster1.xml"],
        ["rId2", "theme", "theme/theme1.xml"],
        ...slideParts.map((_, i) => [`rId${i + 3}`, "slide", `slides/slide${i + 1}.xml`]),
      ]),
    },
    {
      name: "ppt/slideMasters/slideMaster1.xml",
      text:
        XML_HEAD +
        `<p:sldMaster xmlns:a="${DML}" xmlns:r="${REL}" xmlns:p="${PML}"><p:cSld>${emptyTree}</p:cSld>` +
        '<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" ' +
        'accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>' +
        '<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst></p:sldMaster>',
    },
    {
      name: "ppt/slideMasters/_rels/slideMaster1.xml.rels",
      text: rels([
        ["rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"],
        ["rId2", "theme", "../theme/theme1.xml"],
      ]),
    },
    {
      name: "ppt/slideLayouts/slideLayout1.xml",
      text:
        XML_HEAD +
        `<p:sldLayout xmlns:a="${DML}" xmlns:r="${REL}" xmlns:p="${PML}" type="blank"><p:cSld name="Blank">${emptyTree}</p:cSld>` +
        "<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>",
    },
    {
      name: "ppt/slideLayouts/_rels/slideLayout1.xml.rels",
      text: rels([["rId1", "slideMaster", "../slideMasters/slideMaster1.xml"]]),
    },
    { name: "ppt/theme/theme1.xml", text: pptTheme(bg, fg) },
    ...slideParts,
    ...slideParts.map((_, i) => ({
      name: `ppt/slides/_rels/slide${i + 1}.xml.rels`,
      text: rels([["rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"]]),
    })),
  ]);
}
