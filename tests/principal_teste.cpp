// The entry point of every test program, in place of GoogleTest's own: it runs the cases as usual, and a
// program that ran cases but passed none of them (every case skipped or disabled, a filter that matched
// nothing, a skip in a global set-up) ends with the exit code 77, which ctest reports as not run instead of
// passed (SKIP_RETURN_CODE in tests/CMakeLists.txt). The reason each case gave stays in the program's
// output. A run that only lists the cases or shows the help keeps GoogleTest's own code, and so does a case
// that ends the process itself (the roles that tests start as child processes).
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int codigo_nada_rodou = 77;

// Notes whether GoogleTest started a run of cases at all (neither a listing nor the help does), and how
// many cases ran and passed. GoogleTest's own count of passed cases also counts the cases that a skip in a
// global set-up kept from running.
class Corrida : public testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const testing::UnitTest&) override { comecou_ = true; }
    void OnTestEnd(const testing::TestInfo& caso) override {
        if (caso.result()->Passed())
            ++aprovados_;
    }
    bool nada_passou() const { return comecou_ && aprovados_ == 0; }

private:
    bool comecou_ = false;
    int aprovados_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    auto corrida = std::make_unique<Corrida>();
    const Corrida& observada = *corrida;
    testing::UnitTest::GetInstance()->listeners().Append(corrida.release()); // GoogleTest owns it now
    const int codigo = RUN_ALL_TESTS();
    if (codigo == 0 && observada.nada_passou())
        return codigo_nada_rodou;
    return codigo;
}
