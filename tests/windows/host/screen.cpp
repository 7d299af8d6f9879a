#include "screen.h"

#include <algorithm>
#include <cstdlib>

namespace {

int widthOf(char32_t c) {
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                      (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::vector<int> numbers(std::string_view params) {
    std::vector<int> values;
    std::size_t start = 0;
    while (start <= params.size()) {
        std::size_t end = params.find(';', start);
        if (end == std::string_view::npos) end = params.size();
        values.push_back(std::atoi(std::string(params.substr(start, end - start)).c_str()));
        start = end + 1;
    }
    return values;
}

// Rows and columns are counted in int, as the escape sequences give them.
std::size_t index(int i) { return static_cast<std::size_t>(i); }

}  // namespace

std::vector<TerminalScreen::Cell>& TerminalScreen::row(int r) {
    if (static_cast<int>(rows_.size()) <= r) rows_.resize(index(r + 1));
    auto& line = rows_[index(r)];
    if (static_cast<int>(line.size()) < columns_) line.resize(index(columns_));
    return line;
}

void TerminalScreen::put(char32_t ch) {
    int width = widthOf(ch);
    if (column_ + width > columns_) {
        ++row_;
        column_ = 0;
    }
    auto& line = row(row_);
    line[index(column_)] = {ch, color_, false};
    if (width == 2) line[index(column_ + 1)] = {U' ', color_, true};
    column_ += width;
}

int TerminalScreen::foreground(int code) const {
    if (code == 0 || code == 39) return 0;
    if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) return code;
    return color_;
}

void TerminalScreen::control(std::string_view params, char final) {
    bool isPrivate = !params.empty() && params[0] == '?';
    if (isPrivate) return;  // cursor visibility and the like
    std::vector<int> n = numbers(params);
    int first = n.empty() ? 0 : n[0];
    int count = std::max(first, 1);
    switch (final) {
        case 'm':
            for (int code : n) color_ = foreground(code);
            break;
        case 'K': {
            auto& line = row(row_);
            int from = first == 0 ? column_ : 0;
            int to = first == 1 ? column_ + 1 : columns_;
            for (int c = from; c < std::min(to, columns_); ++c) line[index(c)] = {};
            break;
        }
        case 'J':
            if (first == 2) rows_.clear();
            break;
        case 'H':
        case 'f':
            row_ = std::max(first, 1) - 1;
            column_ = (n.size() > 1 ? std::max(n[1], 1) : 1) - 1;
            break;
        case 'A': row_ = std::max(row_ - count, 0); break;
        case 'B': row_ += count; break;
        case 'C': column_ = std::min(column_ + count, columns_ - 1); break;
        case 'D': column_ = std::max(column_ - count, 0); break;
        case 'G': column_ = std::min(count, columns_) - 1; break;
        case 'X': {
            auto& line = row(row_);
            for (int c = column_; c < std::min(column_ + count, columns_); ++c) line[index(c)] = {};
            break;
        }
        default: break;
    }
}

void TerminalScreen::feed(std::string_view bytes) {
    std::string data = pending_ + std::string(bytes);
    pending_.clear();
    std::size_t i = 0;
    while (i < data.size()) {
        unsigned char b = static_cast<unsigned char>(data[i]);
        if (b == 0x1B) {
            if (i + 1 >= data.size()) break;
            if (data[i + 1] == '[') {
                std::size_t end = i + 2;
                while (end < data.size() && !(data[end] >= 0x40 && data[end] <= 0x7E)) ++end;
                if (end >= data.size()) break;
                control(std::string_view(data).substr(i + 2, end - i - 2), data[end]);
                i = end + 1;
            } else if (data[i + 1] == ']') {
                std::size_t bell = data.find('\a', i);
                std::size_t st = data.find("\x1b\\", i + 2);
                std::size_t end = std::min(bell, st);
                if (end == std::string::npos) break;
                std::string osc = data.substr(i + 2, end - i - 2);
                if (osc.starts_with("0;") || osc.starts_with("2;")) title_ = osc.substr(2);
                i = end + (end == bell ? 1 : 2);
            } else {
                i += 2;
            }
            continue;
        }
        if (b == '\r') {
            column_ = 0;
        } else if (b == '\n') {
            ++row_;
        } else if (b == '\b') {
            column_ = std::max(column_ - 1, 0);
        } else if (b == '\t') {
            column_ = std::min((column_ / 8 + 1) * 8, columns_ - 1);
        } else if (b >= 0x20 && b < 0x80) {
            put(b);
        } else if (b >= 0xC0) {
            int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            if (i + index(length) > data.size()) break;
            char32_t c = b & (0x3F >> (length - 1));
            for (int k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(data[i + index(k)]) & 0x3F);
            put(c);
            i += index(length);
            continue;
        }
        ++i;
    }
    pending_ = data.substr(i);
}

std::vector<std::string> TerminalScreen::lines() const {
    std::vector<std::string> out;
    for (const auto& line : rows_) {
        std::string text;
        for (const Cell& c : line) {
            if (!c.continuation) appendUTF8(text, c.ch);
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out.push_back(text);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

std::string TerminalScreen::text() const {
    std::string joined;
    for (const std::string& line : lines()) joined += line + "\n";
    return joined;
}

int TerminalScreen::colorOf(std::string_view needle) const {
    for (const auto& line : rows_) {
        std::string text;
        std::vector<int> colors;  // per byte of text
        for (const Cell& c : line) {
            if (c.continuation) continue;
            std::size_t before = text.size();
            appendUTF8(text, c.ch);
            colors.insert(colors.end(), text.size() - before, c.color);
        }
        std::size_t at = text.find(needle);
        if (at != std::string::npos) return colors[at];
    }
    return -1;
}
