// The entry point of every test program, in place of GoogleTest's own: it runs the cases as usual, and a
// program in which every case that ran was skipped (none passed, none failed) ends with the exit code 77,
// which ctest reports as not run instead of passed (SKIP_RETURN_CODE in tests/CMakeLists.txt). The reason
// each case gave stays in the program's output.
#include <gtest/gtest.h>

namespace {

constexpr int codigo_tudo_pulado = 77;

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int codigo = RUN_ALL_TESTS();
    const auto& programa = *testing::UnitTest::GetInstance();
    if (codigo == 0 && programa.successful_test_count() == 0 && programa.skipped_test_count() > 0)
        return codigo_tudo_pulado;
    return codigo;
}
