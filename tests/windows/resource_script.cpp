/*
 * Reads a small subset of the Windows resource script language into a ResourceScript for tests.
 * Tokenize splits the text into names, numbers, quoted text and the punctuation ',' and '|',
 * dropping whitespace, comments and lines that begin with '#'. Parser then walks those tokens once
 * with a single cursor, collecting the language, string-table entries, dialogs with their
 * controls, and other resources given as an id, a type and a file name. Names used as values are
 * looked up in a symbol map, which ParseDefines can build from a header's "#define NAME number"
 * lines. Unexpected input throws std::runtime_error.
 */
#include "tests/windows/resource_script.h"

#include <cctype>
#include <sstream>
#include <stdexcept>

namespace testing_support {
namespace {

struct Token {
    enum Kind { Name, Number, Text, Punctuation } kind;
    std::string value;
};

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("resource script: " + what);
}

// Base 0 lets stoll accept decimal, 0x hex and leading-0 octal; the whole text must be consumed,
// so "12L" fails here, and stoll itself throws for text that does not start with a number or that
// overflows.
std::int64_t ToNumber(const std::string& text) {
    std::size_t used = 0;
    const std::int64_t value = std::stoll(text, &used, 0);
    if (used != text.size())
        Fail("bad number " + text);
    return value;
}

// Comments and preprocessor lines are dropped; "" inside a string is one quote.
std::vector<Token> Tokenize(const std::string& script) {
    std::vector<Token> tokens;
    std::size_t at = 0;
    // Only a newline sets this and only a token clears it, so '#' after leading spaces or a
    // comment still begins a preprocessor line.
    bool lineStart = true;
    while (at < script.size()) {
        const char c = script[at];
        if (c == '\n') {
            lineStart = true;
            ++at;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++at;
        } else if (lineStart && c == '#') {
            // With no newline after the last line, find returns npos and the check after the
            // branches ends the loop.
            at = script.find('\n', at);
        } else if (script.compare(at, 2, "//") == 0) {
            at = script.find('\n', at);
        } else if (script.compare(at, 2, "/*") == 0) {
            const std::size_t end = script.find("*/", at + 2);
            // An unclosed block comment also sets npos and quietly ends tokenizing.
            at = end == std::string::npos ? end : end + 2;
        } else if (c == '"') {
            std::string text;
            for (++at;; ++at) {
                if (at >= script.size())
                    Fail("unterminated string");
                // A quote ends the string unless another quote follows it; for a doubled quote the
                // first is skipped and the second kept, so "a""b" yields a"b.
                if (script[at] == '"' && script.compare(at, 2, "\"\"") != 0)
                    break;
                if (script[at] == '"')
                    ++at;
                text += script[at];
            }
            ++at;
            tokens.push_back({Token::Text, text});
            lineStart = false;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
            const std::size_t start = at++;
            while (at < script.size() && std::isalnum(static_cast<unsigned char>(script[at])))
                ++at;
            tokens.push_back({Token::Number, script.substr(start, at - start)});
            lineStart = false;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            const std::size_t start = at;
            while (at < script.size() &&
                   (std::isalnum(static_cast<unsigned char>(script[at])) || script[at] == '_'))
                ++at;
            tokens.push_back({Token::Name, script.substr(start, at - start)});
            lineStart = false;
        } else if (c == ',' || c == '|') {
            tokens.push_back({Token::Punctuation, std::string(1, c)});
            ++at;
            lineStart = false;
        } else {
            Fail(std::string("unexpected character '") + c + "'");
        }
        if (at == std::string::npos)
            break;
    }
    return tokens;
}

class Parser {
public:
    // symbols_ is a reference, so the map must outlive the Parser; ParseResourceScript keeps it
    // alive for the whole parse.
    Parser(std::vector<Token> tokens, const std::map<std::string, std::int64_t>& symbols)
        : tokens_(std::move(tokens)), symbols_(symbols) {}

    ResourceScript Parse() {
        ResourceScript script;
        // A top-level statement is LANGUAGE with two names, a STRINGTABLE block of id and text
        // pairs, or an id followed by either DIALOGEX or a type value and a file text.
        while (!AtEnd()) {
            if (TakeIf("LANGUAGE")) {
                script.language.push_back(Take(Token::Name));
                Expect(",");
                script.language.push_back(Take(Token::Name));
            } else if (TakeIf("STRINGTABLE")) {
                Expect("BEGIN");
                while (!TakeIf("END")) {
                    const std::int64_t id = Value();
                    // A repeated id replaces the earlier text.
                    script.strings[id] = Take(Token::Text);
                }
            } else {
                const std::int64_t id = Value();
                if (TakeIf("DIALOGEX")) {
                    script.dialogs.push_back(Dialog(id));
                } else {
                    const std::int64_t type = Value();
                    script.files.push_back({id, type, Take(Token::Text)});
                }
            }
        }
        return script;
    }

private:
    bool AtEnd() const { return next_ >= tokens_.size(); }

    const Token& Peek() const {
        if (AtEnd())
            Fail("unexpected end");
        return tokens_[next_];
    }

    std::string Take(Token::Kind kind) {
        const Token& token = Peek();
        if (token.kind != kind)
            Fail("unexpected '" + token.value + "'");
        ++next_;
        return token.value;
    }

    bool TakeIf(const std::string& word) {
        // Text tokens never match a keyword, so a quoted "END" stays a string.
        if (AtEnd() || tokens_[next_].kind == Token::Text || tokens_[next_].value != word)
            return false;
        ++next_;
        return true;
    }

    void Expect(const std::string& word) {
        if (!TakeIf(word))
            Fail("expected '" + word + "' before '" + Peek().value + "'");
    }

    // The token is consumed before its kind is checked; numbers go through ToNumber, and names
    // through the symbol map.
    std::int64_t Value() {
        const Token& token = Peek();
        ++next_;
        if (token.kind == Token::Number)
            return ToNumber(token.value);
        if (token.kind == Token::Name) {
            const auto found = symbols_.find(token.value);
            if (found == symbols_.end())
                Fail("unknown name " + token.value);
            return found->second;
        }
        Fail("expected a value before '" + token.value + "'");
    }

    // Values joined by '|'.
    std::uint32_t Flags() {
        std::int64_t flags = Value();
        while (TakeIf("|"))
            flags |= Value();
        // Values are ORed as 64-bit and cut to the low 32 bits; for example, 0x10000000 |
        // 0x00C00000 gives 0x10C00000.
        return static_cast<std::uint32_t>(flags);
    }

    // Reads count values separated by commas, with no comma before the first or after the last.
    std::vector<std::int64_t> Values(int count) {
        std::vector<std::int64_t> values;
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                Expect(",");
            values.push_back(Value());
        }
        return values;
    }

    ScriptDialog Dialog(std::int64_t id) {
        ScriptDialog dialog;
        dialog.id = id;
        // Four values give the dialog's box; header statements then follow in any order until
        // BEGIN.
        const auto box = Values(4);
        dialog.x = box[0], dialog.y = box[1], dialog.width = box[2], dialog.height = box[3];
        while (!TakeIf("BEGIN")) {
            if (TakeIf("STYLE")) {
                dialog.style = Flags();
            } else if (TakeIf("EXSTYLE")) {
                dialog.exStyle = Flags();
            } else if (TakeIf("CAPTION")) {
                dialog.caption = Take(Token::Text);
            } else if (TakeIf("FONT")) {
                dialog.fontPointSize = Value();
                Expect(",");
                dialog.fontName = Take(Token::Text);
                Expect(",");
                const auto rest = Values(3);
                // After the name, FONT takes the weight, italic and charset values, in that order.
                dialog.fontWeight = rest[0], dialog.fontItalic = rest[1];
                dialog.fontCharset = rest[2];
            } else {
                Fail("unknown dialog statement " + Peek().value);
            }
        }
        while (!TakeIf("END")) {
            ScriptControl control;
            control.statement = Take(Token::Name);
            if (control.statement != "CTEXT" && control.statement != "GROUPBOX" &&
                control.statement != "AUTOCHECKBOX" && control.statement != "PUSHBUTTON")
                Fail("unknown control statement " + control.statement);
            control.text = Take(Token::Text);
            Expect(",");
            const auto values = Values(5);
            control.id = values[0], control.x = values[1], control.y = values[2];
            control.width = values[3], control.height = values[4];
            // A style of its own after the box would change the statement's defaults.
            if (!AtEnd() && Peek().value == ",")
                Fail("control " + control.text + " has a style of its own");
            dialog.controls.push_back(control);
        }
        return dialog;
    }

    std::vector<Token> tokens_;
    const std::map<std::string, std::int64_t>& symbols_;
    std::size_t next_ = 0;
};

}  // namespace

ResourceScript ParseResourceScript(const std::string& script,
                                   const std::map<std::string, std::int64_t>& symbols) {
    return Parser(Tokenize(script), symbols).Parse();
}

// A line counts only when its first three words are "#define", a name and a value; a value that is
// not a whole number throws, and a later define of the same name replaces an earlier one.
std::map<std::string, std::int64_t> ParseDefines(const std::string& header) {
    std::map<std::string, std::int64_t> defines;
    std::istringstream lines(header);
    std::string directive, name, value;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        if (words >> directive >> name >> value && directive == "#define")
            defines[name] = ToNumber(value);
    }
    return defines;
}

}  // namespace testing_support
