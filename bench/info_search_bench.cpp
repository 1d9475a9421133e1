// The local information search over 4000 stored texts of 20 KB with two
// keywords, beside reading the same files whole. The search may take at
// most twice as long as the reading.
// check: BM_SearchTwoKeywords BM_ReadFiles <= 2
#include "bench/BenchSupport.h"
#include "platform/fs/File.h"
#include "platform/fs/Path.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/info/views/InfoSearch.h"
#include "terminal/shell/settings/ProgramSettings.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Times a search for two words over generated text files against loading the same files one by
// one. The search call takes only the query, so SearchFolder both writes the files and points the
// program's global folders and its single text source at them; this has to happen before the first
// scan. Both benchmarks share that one static folder, which is deleted when the program ends.
constexpr int kFiles = 4000;
constexpr size_t kFileBytes = 20 * 1024;

struct SearchFolder {
    SearchFolder()
    {
        native = benchsupport::MakeTempFolder();
        win = plat::ToWinPath(native + "/");
        std::filesystem::create_directories(native + "/RemoteSZ");
        std::filesystem::create_directories(native + "/RemoteSH");
        std::filesystem::create_directories(native + "/V0002/tmp");
        std::string text;
        while (text.size() < kFileBytes)
            text += "The company reported quarterly revenue and operating profit figures; ";
        text.resize(kFileBytes);
        for (int i = 0; i < kFiles; ++i) {
            std::string body = text;
            // Every tenth file holds both words, every fifth the first.
            if (i % 5 == 0)
                body.replace(kFileBytes - 200, 8, "dividend");
            // Both words have eight letters, so replacing eight bytes keeps every file at 20,480.
            // They sit in the last 200 bytes, so a scan from the start passes nearly the whole
            // text first. A multiple of ten is also one of five: 400 files hold both words and
            // another 400 only "dividend".
            if (i % 10 == 0)
                body.replace(kFileBytes - 100, 8, "buybacks");
            // Even numbers go to one folder and odd ones to the other, 2,000 each; the files with
            // both words all have even numbers.
            const std::string name = (i % 2 ? "/RemoteSH/" : "/RemoteSZ/") + std::to_string(600000 + i) + ".txt";
            // The temporary stream is closed at the end of this statement, so the file is complete
            // before anything reads it.
            std::ofstream(native + name, std::ios::binary) << body;
            paths.push_back(plat::ToWinPath(native + name));
        }
        AppGlobals().programFolder = win;
        AppGlobals().userFolder = win + "V0002\\";
        JbzlSources& s = ProgramSettings().jbzl;
        // Clears whatever sources were set, so that the one filled in below is the only one.
        s = JbzlSources{};
        s.count = 1;
        s.names[0] = "F10";
        s.szFolder[0] = win + "RemoteSZ\\";
        s.shFolder[0] = win + "RemoteSH\\";
        AppGlobals().newsKeywordLists.first[0] = "dividend";
        AppGlobals().newsKeywordLists.first[1] = "buybacks";
    }
    ~SearchFolder() { std::filesystem::remove_all(native); }
    std::string native, win;
    std::vector<std::string> paths;
};

SearchFolder& Folder()
{
    static SearchFolder f;
    return f;
}

void BM_SearchTwoKeywords(benchmark::State& state)
{
    // Called for its effect: the files and settings are in place before timing begins.
    Folder();
    for (auto _ : state) {
        const int found = ScanFundamentalTexts("dividend+buybacks", nullptr);
        // Only files with both words may count, 4000 / 10 = 400; a search content with either word
        // would find 800.
        if (found != kFiles / 10)
            state.SkipWithError("wrong number of finds");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_SearchTwoKeywords)->Unit(benchmark::kMillisecond);

void BM_ReadFiles(benchmark::State& state)
{
    const SearchFolder& f = Folder();
    for (auto _ : state) {
        size_t total = 0;
        for (const std::string& p : f.paths) {
            // Declared inside the loop, so each file is read into a new, empty string.
            std::string text;
            plat::ReadWholeFile(p, text);
            total += text.size();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ReadFiles)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QApplication>(argc, argv);
}
