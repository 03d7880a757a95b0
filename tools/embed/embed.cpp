// qelt-embed: turns files into a C++ table of Brotli-compressed entries keyed by path.
//
//   qelt-embed --out FILE.cpp --symbol NAME (--root DIR | --file KEY=PATH)... [--skip PREFIX]...
//              [--hint TEXT]
//
// --root adds every regular file below DIR under the key "/" + its path relative to DIR (with "/"
// separators), except keys that begin with a --skip prefix (another table holds those); --file
// adds one file under KEY. The table is sorted by key (byte order), so the
// reader finds an entry by binary search. The output defines `const qelt::config::EmbeddedTable
// NAME` in namespace qelt::config::generated; the compressed bytes are one const array, so they
// stay in the executable's read-only data.

#include <algorithm>
#include <brotli/encode.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int usage() {
    std::fputs(
        "usage: qelt-embed --out FILE.cpp --symbol NAME (--root DIR | --file KEY=PATH)... [--skip PREFIX]... "
        "[--hint TEXT]\n",
        stderr);
    return 2;
}

bool read_file(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool compress(const std::string& input, std::string& out) {
    out.resize(BrotliEncoderMaxCompressedSize(input.size()) + 16);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(),
                               reinterpret_cast<const std::uint8_t*>(input.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        return false;
    out.resize(size);
    return true;
}

// A key as a C++ string literal: printable ASCII stays, everything else is an octal escape.
std::string literal(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f && c != '?') {
            out += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
        }
    }
    return out + "\"";
}

} // namespace

int main(int argc, char** argv) {
    std::string out_path, symbol, hint;
    std::vector<std::string> roots, skips;
    std::map<std::string, fs::path> files; // key -> source, sorted by key
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        std::string value = argv[++i];
        if (arg == "--out") {
            out_path = value;
        } else if (arg == "--symbol") {
            symbol = value;
        } else if (arg == "--hint") {
            hint = value;
        } else if (arg == "--root") {
            roots.push_back(value);
        } else if (arg == "--skip") {
            skips.push_back(value);
        } else if (arg == "--file") {
            auto eq = value.find('=');
            if (eq == std::string::npos || value[0] != '/')
                return usage();
            files[value.substr(0, eq)] = value.substr(eq + 1);
        } else {
            return usage();
        }
    }
    if (out_path.empty() || symbol.empty() || (roots.empty() && files.empty()))
        return usage();

    for (const auto& root : roots) {
        std::error_code ec;
        std::size_t found = 0;
        if (fs::is_directory(root, ec)) {
            for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
                if (!entry.is_regular_file())
                    continue;
                auto key = "/" + fs::relative(entry.path(), root).generic_string();
                ++found;
                if (std::ranges::none_of(skips,
                                         [&](const std::string& skip) { return key.starts_with(skip); }))
                    files[key] = entry.path();
            }
        }
        if (ec || found == 0) {
            std::fprintf(stderr, "qelt-embed: %s %s. %s\n", root.c_str(),
                         fs::exists(root) ? "has no files to embed" : "does not exist", hint.c_str());
            return 1;
        }
    }

    std::ostringstream blob, table;
    std::size_t offset = 0, total_in = 0;
    for (const auto& [key, source] : files) {
        std::string content, packed;
        if (!read_file(source, content)) {
            std::fprintf(stderr, "qelt-embed: cannot read %s\n", source.c_str());
            return 1;
        }
        if (!compress(content, packed)) {
            std::fprintf(stderr, "qelt-embed: cannot compress %s\n", source.c_str());
            return 1;
        }
        for (std::size_t i = 0; i < packed.size(); ++i) {
            blob << static_cast<unsigned>(static_cast<unsigned char>(packed[i])) << ',';
            if (i % 32 == 31)
                blob << '\n';
        }
        blob << '\n';
        table << "    {" << literal(key) << ", bytes + " << offset << ", " << packed.size() << ", "
              << content.size() << "},\n";
        offset += packed.size();
        total_in += content.size();
    }

    std::ostringstream text;
    text << "// Generated by qelt-embed: " << files.size() << " files, " << total_in << " bytes, " << offset
         << " bytes compressed.\n"
         << "#include \"config/embedded.hpp\"\n\n"
         << "namespace qelt::config::generated {\n"
         << "namespace {\n"
         << "const unsigned char bytes[] = {\n"
         << blob.str() << "};\n"
         << "const EmbeddedEntry entries[] = {\n"
         << table.str() << "};\n"
         << "} // namespace\n\n"
         << "extern const EmbeddedTable " << symbol << ";\n"
         << "const EmbeddedTable " << symbol << "{entries};\n"
         << "} // namespace qelt::config::generated\n";

    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    out << text.str();
    out.close();
    if (!out) {
        std::fprintf(stderr, "qelt-embed: cannot write %s\n", out_path.c_str());
        return 1;
    }
    return 0;
}
