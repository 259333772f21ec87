// wls-codec-bench FILE RUNS
//
// Decodes FILE, a bare data set in implicit VR little endian, RUNS times with
// BufData::ReadOjb into a fresh DcmObj each time. The file is read into
// memory once and only the decode is timed; building and destroying the data
// sets are not. Prints one line:
//   best_s=<seconds> median_s=<seconds> elements=<entries in the data set>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dicom/data/BufData.h"
#include "dicom/data/DcmObj.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: wls-codec-bench FILE RUNS\n");
    return 2;
  }
  const int runs = std::atoi(argv[2]);
  if (runs < 1) {
    std::fprintf(stderr, "wls-codec-bench: RUNS must be a positive number\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "wls-codec-bench: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

  BufData buf{MemoryStream(std::move(bytes))};
  std::vector<double> seconds;
  std::size_t elements = 0;
  for (int run = 0; run < runs; ++run) {
    auto dataset = std::make_unique<DcmObj>();
    buf.ms.Seek(0);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = buf.ReadOjb(*dataset);
    const auto stop = std::chrono::steady_clock::now();
    if (!ok) {
      std::fprintf(stderr, "wls-codec-bench: %s does not decode\n", argv[1]);
      return 1;
    }
    seconds.push_back(std::chrono::duration<double>(stop - start).count());
    elements = dataset->tags.size();
  }

  std::sort(seconds.begin(), seconds.end());
  const std::size_t n = seconds.size();
  const double median = n % 2 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
  std::printf("best_s=%.6f median_s=%.6f elements=%zu\n", seconds.front(), median, elements);
  return 0;
}
