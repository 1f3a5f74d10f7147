// The names of a ZeltoUpdate site as the reference server (zelto_server.py) finds them:
// each name in a request is compared without regard to case with the folder's entries,
// the exact name first. Names holding anything but letters, digits and ._- (separators
// and ".." included) find nothing. Each function answers a path under the site's root,
// or a name that never exists ("/.none"), which nginx answers with 404. nginx itself then
// refuses a symbolic link below the site's folder, as the reference server refuses one
// that leads outside.
import fs from 'fs';

const SAFE_NAME = /^[A-Za-z0-9][A-Za-z0-9._-]{0,199}$/;
const NONE = '/.none';

function safe(name) {
    return typeof name === 'string' && SAFE_NAME.test(name) && name.indexOf('..') < 0 ? name : null;
}

// The query value of NAME (its key compared without regard to case, as the reference
// server compares it), percent-decoded; '' when absent or not decodable.
function arg(r, name) {
    const wanted = name.toLowerCase();
    const keys = Object.keys(r.args);
    for (var i = 0; i < keys.length; i++) {
        if (keys[i].toLowerCase() !== wanted) continue;
        var value = r.args[keys[i]];
        if (Array.isArray(value)) value = value[0];
        try {
            return decodeURIComponent(String(value).replace(/\+/g, ' '));
        } catch (e) {
            return '';
        }
    }
    return '';
}

// The entry of FOLDER (a path under ROOT) named NAME without regard to case, or null.
function child(root, folder, name) {
    name = safe(name);
    if (name === null) return null;
    try {
        fs.accessSync(root + folder + '/' + name);
        return name;
    } catch (e) {
        // not under this exact name: look for it in another case
    }
    var entries;
    try {
        entries = fs.readdirSync(root + folder);
    } catch (e) {
        return null;
    }
    const lowered = name.toLowerCase();
    for (var i = 0; i < entries.length; i++) {
        if (entries[i].toLowerCase() === lowered) return entries[i];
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
