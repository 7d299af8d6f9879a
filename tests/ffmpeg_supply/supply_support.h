// What the download tests share besides the loopback server: archives
// written by Python's zipfile, checksum files, a test certificate and folder
// listings.
#pragma once

#include "loopback_server.h"
#include "supply/sha256.h"
#include "system/fs.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace supply {

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// An entry for makeZip: content from a file, or `zeros` zero bytes.
struct ZipItem {
    std::string name;
    std::string file;     // content; empty for a folder or zeros
    long long zeros = 0;  // that many zero bytes, written in pieces
    bool deflate = true;
    bool folderByAttributes = false;  // a folder without the trailing "/"
};

// Writes the archive with Python's zipfile; a name ending in "/" is a folder.
inline void makeZip(const std::string& path, const std::vector<ZipItem>& items) {
    static const char* const script = R"PY(
import sys, zipfile
out, rest = sys.argv[1], sys.argv[2:]
with zipfile.ZipFile(out, 'w') as zf:
    for i in range(0, len(rest), 4):
        name, source, zeros, method = rest[i:i + 4]
        info = zipfile.ZipInfo(name, date_time=(2024, 5, 6, 7, 8, 10))
        info.compress_type = zipfile.ZIP_DEFLATED if method == 'deflate' else zipfile.ZIP_STORED
        if name.endswith('/') or method == 'folder':
            info.external_attr = 0o40755 << 16 | 0x10
            zf.writestr(info, b'')
            continue
        info.external_attr = 0o100755 << 16
        with zf.open(info, 'w', force_zip64=int(zeros) >= 1 << 31) as f:
            if source != '-':
                with open(source, 'rb') as src:
                    while piece := src.read(1 << 20):
                        f.write(piece)
            left = int(zeros)
            while left > 0:
                n = min(left, 1 << 20)
                f.write(bytes(n))
                left -= n
)PY";
    std::vector<std::string> args{"-c", script, path};
    for (const auto& item : items) {
        args.insert(args.end(), {item.name, item.file.empty() ? "-" : item.file, std::to_string(item.zeros),
                                 item.folderByAttributes ? "folder"
                                 : item.deflate          ? "deflate"
                                                         : "store"});
    }
    const auto made = runProgram(pythonProgram(), args);
    ASSERT_EQ(made.exitCode, 0) << made.err;
}

// Flips one byte of a stored entry's data, found by its content: the
// archive stays well-formed, only the CRC-32 no longer matches.
inline void corruptStoredContent(const std::string& archive, const std::string& content) {
    std::string bytes = readFile(archive);
    const auto at = bytes.find(content);
    ASSERT_NE(at, std::string::npos);
    bytes[at + content.size() / 2] ^= 0x55;
    writeBytes(archive, bytes);
}

inline std::string sha256Of(const std::string& path) {
    auto digest = sha256File(path);
    EXPECT_TRUE(digest) << (digest ? "" : digest.error());
    return digest.value_or("");
}

// A sha256sum line for the archive.
inline std::string sumLine(const std::string& archivePath, const std::string& name) {
    return sha256Of(archivePath) + "  " + name + "\n";
}

// A self-signed certificate for 127.0.0.1: {certificate, key}.
inline std::pair<std::string, std::string> makeCertificate(const ScratchDir& scratch) {
    const std::string cert = scratch / "cert.pem";
    const std::string key = scratch / "key.pem";
    const auto made = runProgram(
        searchPath("openssl").value_or("/usr/bin/openssl"),
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out",
         cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return {cert, key};
}

// The names in a folder; empty when it is missing.
inline std::vector<std::string> folderNames(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace supply
