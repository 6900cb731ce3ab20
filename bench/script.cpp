// Parses and compiles a generated 10 MiB script of mixed tags, text, labels, comments, line tags,
// directives and structures, reporting bytes and blocks per second; and a hostile 1 MiB file.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "encoding/Charset.h"
#include "script/CorvaneParser.h"
#include "shell/Ini.h"

namespace corvane {
namespace {

// Pieces of a scenario, chosen at random with a fixed seed so every run parses the same text.
const char* const PIECES[] = {
    "[lyc id=bg file=\"bg01\" x=0 y=0]\n",
    "[print data=\"a quoted line with [brackets] and ; inside\"]\n",
    "「今日はいい天気ですね。」[r]\n",
    "「そうですね、散歩に行きましょうか。」\n",
    "[wait time=300]@\n",
    "  \\  indented text with an escaped\\[bracket\\]\n",
    "; a comment line that the parser skips\n",
    "/* a block comment\n   over two lines */\n",
    "msg Alice,Hello there\n",
    "[if estimate=$flag]「はい」[elseif estimate=$other]「いいえ」[else]「…」[/if]\n",
    "[loop estimate=$count]「繰り返し」[var name=count value=$count-1][/loop]\n",
    "[lytween id=bg param=alpha from=0 to=255 time=500 ease=in]\n",
    "\n",
};

std::string GenerateScript(std::size_t size) {
    std::mt19937 random(42);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(PIECES) - 1);
    std::string text =
        "[&scpsupport mode=add char=。 command=r]\n"
        "[&autoinsert target=lineend command=\"[p]\"]\n";
    for (int label = 0; text.size() < size; ++label) {
        text += "*label" + std::to_string(label) + "\n";
        for (int i = 0; i < 20; ++i) text += PIECES[pick(random)];
    }
    return text;
}

void BM_ParseScript(benchmark::State& state) {
    const std::string text = GenerateScript(10 << 20);
    auto tagTable = std::make_shared<CIni>();
    tagTable->Parse("[msg]\n0=name\n1=text\n");
    std::size_t blocks = 0;
    for (auto _ : state) {
        CCorvaneParser parser(tagTable);
        parser.Begin(text, CHARSET_UTF8);
        parser.Parse();
        CParsedScript script = parser.TakeResult();
        blocks += script.blocks.size();
        benchmark::DoNotOptimize(script);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["blocks"] =
        benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseScript)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A hostile file: [lua] tags that are never closed must not make the parser search the rest of
// the text once per tag.
void BM_ParseUnclosedLua(benchmark::State& state) {
    std::string text;
    while (text.size() < (1 << 20)) text += "[lua]\n";
    for (auto _ : state) {
        CCorvaneParser parser(nullptr);
        parser.Begin(text, CHARSET_UTF8);
        parser.Parse();
        benchmark::DoNotOptimize(parser.TakeResult());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseUnclosedLua)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
