// Expressions as `$` parameters reach them: each line of the input is a parameter value, expanded
// once per leading `$`; a line NAME=VALUE stores the expansion of VALUE under NAME, so that later
// lines compute on what earlier ones made (names spliced from parts, strings fed back in). The
// first byte chooses the character set and a quote character besides '"'.
#include "encoding/Charset.h"
#include "support/FuzzSupport.h"
#include "variables/CorvaneVariables.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = fuzz::AsText(data, size);
    const int options = fuzz::TakeChoice(input, 256);
    CCorvaneVariables variables;
    variables.SetEncoding((options & 1) != 0 ? CHARSET_UTF8 : CHARSET_SJIS);
    variables.AddQuoteCharacter('"');
    if ((options & 2) != 0) variables.AddQuoteCharacter(static_cast<std::uint8_t>(options));
    variables.SetInt("n", 7);
    variables.SetString("s", "text");
    variables.SetInt("a.size", 2);
    variables.SetString("a.0", "a.1");
    variables.SetInt("a.1", -2147483647 - 1);
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos && equals > 0 && line[0] != '$') {
            variables.SetString(line.substr(0, equals),
                                variables.ExpandParameter(line.substr(equals + 1)));
        } else {
            variables.SetString("r", variables.ExpandParameter(line));
        }
    }
    return 0;
}
