// Expression evaluation throughput: a typical condition and a long flat expression.
#include <benchmark/benchmark.h>

#include <string>

#include "variables/CorvaneVariables.h"

namespace {

using corvane::CCorvaneVariables;

std::string VariableName(int i) {
    std::string name = "v";
    name += std::to_string(i);
    return name;
}

// `evaluate` runs one evaluation on the store and returns its text; the result is checked once
// before timing so that a broken evaluator cannot look fast.
template <class Evaluate>
void Measure(benchmark::State& state, const std::string& expected, Evaluate evaluate) {
    CCorvaneVariables store;
    store.AddQuoteCharacter('\'');
    store.SetInt("a", 4);
    store.SetInt("b", 3);
    store.SetString("name", "corvane");
    for (int i = 0; i < 200; ++i) store.SetInt(VariableName(i), i);
    std::string result = evaluate(store);
    if (result != expected) {
        state.SkipWithError(("unexpected result \"" + result + "\"").c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(evaluate(store));
    state.SetItemsProcessed(state.iterations());
}

// As a script writes it: names are bare, strings are between apostrophes.
void Condition(benchmark::State& state) {
    Measure(state, "1", [](CCorvaneVariables& store) {
        return store.Evaluate("a + 3 * (b - 1) == 10 && name != 'x'");
    });
}
BENCHMARK(Condition);

// The same condition as a "$" tag parameter, expanded the way tags expand their parameters.
void ConditionParameter(benchmark::State& state) {
    Measure(state, "1", [](CCorvaneVariables& store) {
        return store.ExpandParameter("$a + 3 * (b - 1) == 10 && name != 'x'");
    });
}
BENCHMARK(ConditionParameter);

// 200 terms, variables and literals, over every arithmetic precedence level.
std::string LongExpression() {
    static const char* const OPERATORS[] = {" + ", " * ", " - ", " / ", " % "};
    std::string text = "v0";
    for (int i = 1; i < 200; ++i) {
        text += OPERATORS[i % 5];
        text += i % 2 ? VariableName(i) : std::to_string(i % 7 + 1);
    }
    return text;
}

void LongFlatExpression(benchmark::State& state) {
    const std::string expression = LongExpression();
    CCorvaneVariables reference;
    for (int i = 0; i < 200; ++i) reference.SetInt(VariableName(i), i);
    const std::string expected = reference.Evaluate(expression);
    if (expected.empty()) {
        state.SkipWithError("the long expression failed");
        return;
    }
    Measure(state, expected,
            [&expression](CCorvaneVariables& store) { return store.Evaluate(expression); });
}
BENCHMARK(LongFlatExpression);

}  // namespace

BENCHMARK_MAIN();
