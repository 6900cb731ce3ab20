// A fresh folder under the test temp directory, removed with everything in it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace corvane {

// Owns a uniquely named directory for the life of the object; the destructor deletes it and
// everything in it.
class CTempFolder {
public:
    CTempFolder() {
        // Shared by every instance in the process, so two folders made in one test get distinct
        // names such as corvane_Reads_4711_0 and corvane_Reads_4711_1, while the pid keeps
        // parallel test processes apart.
        static int counter = 0;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_path = std::filesystem::path(::testing::TempDir()) /
                 ("corvane_" + std::string(test ? test->name() : "test") + "_" +
                  std::to_string(::getpid()) + "_" + std::to_string(counter++));
        // Clears anything left under the same name before creating it empty.
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~CTempFolder() { std::filesystem::remove_all(m_path); }
    std::string Path() const { return m_path.string(); }
    std::string Write(const std::string& name, const std::string& content) const {
        const auto file = m_path / name;
        // Intermediate directories are made, so name may be a relative path such as sub/file.txt.
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }

private:
    std::filesystem::path m_path;
};

}  // namespace corvane
