// A C++ program using the installed library through find_package(ans).
#include <ans.h>

#include <cstdio>
#include <vector>

int main() {
    const int n = 160, c = 1;
    ansHandle h = ansInit(n, c, 16000, -20.0f, 1);
    if (h == nullptr) return 1;
    // The buffers hold n * c samples per call, and the new depth is applied to the live handle
    // between blocks, with no need for a second engine.
    std::vector<float> block(n * c, 0.25f), out(n * c);
    for (int call = 0; call < 10; ++call) ansProcess(h, block.data(), out.data());
    ansSet(h, -40.0f);
    ansProcess(h, block.data(), out.data());
    ansRelease(h);
    std::printf("C++ consumer: ok\n");
    return 0;
}
