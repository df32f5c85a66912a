#pragma once
// What every comparison reports: one row of the table that `make bench`
// prints (scripts/bench), and the paired runs that produce it. Each round runs
// both sides back to back, in alternating order, so drift of a shared machine
// falls on both; the ratio is taken per round and reported as its median with
// the quartiles as the spread.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zelt::bench {

struct Spread {
    double median = 0;
    double low = 0;   // first quartile
    double high = 0;  // third quartile
};

inline Spread spread_of(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        const double pos = q * static_cast<double>(values.size() - 1);
        const auto i = static_cast<std::size_t>(pos);
        const double frac = pos - static_cast<double>(i);
        return i + 1 < values.size() ? values[i] * (1 - frac) + values[i + 1] * frac : values[i];
    };
    return {at(0.5), at(0.25), at(0.75)};
}

enum class Better { lower, higher };

struct Row {
    std::string figure;
    std::string zelt;       // ZELT's own figure, with its unit
    std::string yardstick;  // what it is compared with, and its figure
    Spread ratio;           // ZELT / yardstick
    Better better = Better::lower;
    double goal = 1.0;  // the bound the median must meet
};

inline std::string fixed(double v, int places = 2) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", places, v);
    return buf;
}

// Printed at once, and added to the file named by ZELT_BENCH_TABLE for the summary.
inline void emit(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    if (const char* file = std::getenv("ZELT_BENCH_TABLE")) {
        if (std::FILE* f = std::fopen(file, "a")) {
            std::fputs(line.c_str(), f);
            std::fclose(f);
        }
    }
}

// A judged row.
inline void report(const Row& row) {
    const bool holds = row.better == Better::lower ? row.ratio.median <= row.goal : row.ratio.median >= row.goal;
    const std::string line = row.figure + "\t" + row.zelt + "\t" + row.yardstick + "\t" + fixed(row.ratio.median) +
                             "\t" + fixed(row.ratio.low) + "-" + fixed(row.ratio.high) + "\t" +
                             (row.better == Better::lower ? "<= " : ">= ") + fixed(row.goal) + "\t" +
                             (holds ? "holds" : "FAILS") + "\n";
    emit(line);
}

// A figure shown for comparison only: printed at once and under the summary
// table, never judged.
inline void context(const std::string& text) { emit("context: " + text + "\n"); }

template <class F>
double seconds_of(F&& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct PairedTimes {
    Spread ratio;         // a / b per round
    double a_median = 0;  // seconds
    double b_median = 0;
};

// `rounds` rounds of a and b, a first on even rounds and b first on odd ones.
template <class A, class B>
PairedTimes paired_times(int rounds, A&& a, B&& b) {
    std::vector<double> ta, tb, ratios;
    for (int i = 0; i < rounds; ++i) {
        double x = 0, y = 0;
        if (i % 2 == 0) {
            x = seconds_of(a);
            y = seconds_of(b);
        } else {
            y = seconds_of(b);
            x = seconds_of(a);
        }
        ta.push_back(x);
        tb.push_back(y);
        ratios.push_back(x / y);
    }
    return {spread_of(ratios), spread_of(ta).median, spread_of(tb).median};
}

inline std::string ms(double seconds) { return fixed(seconds * 1000, seconds < 0.01 ? 3 : 1) + " ms"; }

}  // namespace zelt::bench
