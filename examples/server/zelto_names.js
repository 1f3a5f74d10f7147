// The names of a ZeltoUpdate site as the reference server (zelto_server.py) finds them:
// each name in a request is compared without regard to case with the folder's entries,
// the exact name first. A name is at most 200 bytes (UTF-8) of letters (A-Z and the
// accented letters of Western European languages), digits, blanks, ".", "_" and "-",
// beginning with a letter or a digit, never ending in "." or a blank, never holding "..";
// any other finds nothing. A query value's escapes are read as UTF-8 when they are UTF-8,
// else as Windows-1252 (the control escapes its ANSI code page: "Dicion%E1rio" and
// "Dicion%C3%A1rio" both name setups/Dicionário). Each function answers a path under the
// site's root, or a name that never exists ("/.none"), which nginx answers with 404. nginx
// itself refuses a symbolic link below the site's folder (disable_symlinks), as the
// reference server does.
import fs from 'fs';

const LETTERS = 'A-Za-z0-9\u00c0-\u00d6\u00d8-\u00f6\u00f8-\u00ff';
const SAFE_NAME = new RegExp('^[' + LETTERS + ']([' + LETTERS + ' ._-]*[' + LETTERS + '_-])?$');
const MAX_NAME_BYTES = 200;
const NONE = '/.none';

function utf8Length(text) {
    var n = 0;
    for (var i = 0; i < text.length; i++) n += text.charCodeAt(i) < 0x80 ? 1 : text.charCodeAt(i) < 0x800 ? 2 : 3;
    return n;
}

function safe(name) {
    if (typeof name !== 'string' || name.indexOf('..') >= 0 || utf8Length(name) > MAX_NAME_BYTES) return null;
    return SAFE_NAME.test(name) ? name : null;
}

// Windows-1252's characters for the bytes 0x80 to 0x9F (0 where it has none).
const CP1252_HIGH = [0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
                     0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC,
                     0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178];

function hexDigit(c) {
    return c >= 48 && c <= 57 ? c - 48 : c >= 65 && c <= 70 ? c - 55 : c >= 97 && c <= 102 ? c - 87 : -1;
}

// The bytes of an escaped query text ("+" is a blank).
function unescapedBytes(text) {
    const bytes = [];
    for (var i = 0; i < text.length; i++) {
        const c = text.charCodeAt(i);
        if (c === 37 && i + 2 < text.length && hexDigit(text.charCodeAt(i + 1)) >= 0 &&
            hexDigit(text.charCodeAt(i + 2)) >= 0) {
            bytes.push(hexDigit(text.charCodeAt(i + 1)) * 16 + hexDigit(text.charCodeAt(i + 2)));
            i += 2;
        } else if (c === 43) {
            bytes.push(32);
        } else if (c < 0x80) {
            bytes.push(c);
        } else {
            return null;  // nginx hands over the raw query: anything else was not escaped
        }
    }
    return bytes;
}

// The bytes as UTF-8 text, or null when they are not UTF-8.
function utf8Text(bytes) {
    var out = '';
    for (var i = 0; i < bytes.length;) {
        const b = bytes[i];
        var cp, more;
        if (b < 0x80) { cp = b; more = 0; }
        else if (b >= 0xC2 && b <= 0xDF) { cp = b & 0x1F; more = 1; }
        else if (b >= 0xE0 && b <= 0xEF) { cp = b & 0x0F; more = 2; }
        else if (b >= 0xF0 && b <= 0xF4) { cp = b & 0x07; more = 3; }
        else return null;
        for (var k = 1; k <= more; k++) {
            const t = bytes[i + k];
            if (t === undefined || (t & 0xC0) !== 0x80) return null;
            cp = cp * 64 + (t & 0x3F);
        }
        if ((more === 2 && cp < 0x800) || (more === 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) return null;
        out += String.fromCodePoint(cp);
        i += more + 1;
    }
    return out;
}

// The bytes as Windows-1252 text (bytes it has no character for read as Latin-1).
function cp1252Text(bytes) {
    var out = '';
    for (var i = 0; i < bytes.length; i++) {
        const b = bytes[i];
        out += String.fromCharCode(b >= 0x80 && b <= 0x9F && CP1252_HIGH[b - 0x80] ? CP1252_HIGH[b - 0x80] : b);
    }
    return out;
}

function queryText(text) {
    const bytes = unescapedBytes(text);
    if (bytes === null) return '';
    const utf8 = utf8Text(bytes);
    return utf8 !== null ? utf8 : cp1252Text(bytes);
}

// The query value of NAME (its key compared without regard to case, as the reference
// server compares it), read as queryText reads it; '' when absent.
function arg(r, name) {
    const wanted = name.toLowerCase();
    const pairs = (r.variables.args || '').split('&');
    for (var i = 0; i < pairs.length; i++) {
        const eq = pairs[i].indexOf('=');
        const key = eq < 0 ? pairs[i] : pairs[i].substring(0, eq);
        if (queryText(key).toLowerCase() !== wanted) continue;
        return eq < 0 ? '' : queryText(pairs[i].substring(eq + 1));
    }
    return '';
}

// Whether FOLDER (a path under ROOT) holds an entry of exactly this name that is no
// symbolic link (a link is no entry, for the reference server too: a version file that is
// a link leaves the product's default.xml to answer).
function holds(root, folder, name) {
    try {
        return !fs.lstatSync(root + folder + '/' + name).isSymbolicLink();
    } catch (e) {
        return false;
    }
}

// The entry of FOLDER (a path under ROOT) named NAME without regard to case, or null.
function child(root, folder, name) {
    name = safe(name);
    if (name === null) return null;
    if (holds(root, folder, name)) return name;
    var entries;
    try {
        entries = fs.readdirSync(root + folder);
    } catch (e) {
        return null;
    }
    const lowered = name.toLowerCase();
    for (var i = 0; i < entries.length; i++) {
        if (entries[i].toLowerCase() === lowered) return holds(root, folder, entries[i]) ? entries[i] : null;
    }
    return null;
}

// GET /products: products.xml.
function productsPath(r) {
    const name = child(r.variables.document_root, '', 'products.xml');
    return name ? '/' + name : NONE;
}

// GET /setups?productName=P&productVersion=V: setups/P/V.xml, else setups/P/default.xml.
function setupsPath(r) {
    const root = r.variables.document_root;
    const setups = child(root, '', 'setups');
    const product = setups && child(root, '/' + setups, arg(r, 'productName'));
    if (!product) return NONE;
    const folder = '/' + setups + '/' + product;
    const file = child(root, folder, arg(r, 'productVersion') + '.xml') || child(root, folder, 'default.xml');
    return file ? folder + '/' + file : NONE;
}

// GET /download?file=F&codProduto=N: packages/F.
function packagePath(r) {
    const root = r.variables.document_root;
    const packages = child(root, '', 'packages');
    const file = packages && child(root, '/' + packages, arg(r, 'file'));
    return file ? '/' + packages + '/' + file : NONE;
}

// The page's kinds of file, served by their own address.
const STATIC_KINDS = /\.(html|htm|css|js|png|gif|jpg|ico|svg|cab|msi)$/i;

// GET / and GET /<name>: index.html, or one file of the page's kinds, from the top folder,
// then packages/.
function staticPath(r) {
    const root = r.variables.document_root;
    const name = r.uri === '/' ? 'index.html' : r.uri.substring(1);
    if (!STATIC_KINDS.test(name)) return NONE;
    const top = child(root, '', name);
    if (top) return '/' + top;
    const packages = child(root, '', 'packages');
    const file = packages && child(root, '/' + packages, name);
    return file ? '/' + packages + '/' + file : NONE;
}

export default {productsPath, setupsPath, packagePath, staticPath};
