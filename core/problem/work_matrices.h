// The element count and the two work matrices of one placement problem.
#pragma once

#include <array>
#include <cstdint>

namespace tolvane {

// Capacity of a work matrix in rows and columns.
inline constexpr int MaxElements = 50;
// Smallest element count the program works with.
inline constexpr int MinElements = 3;
// Element count of a new problem (and of the window at start-up).
inline constexpr int StartElements = 4;

// One row of a work matrix. Values, RowSum and Id move together when rows are reordered.
struct TMatrixRow {
  // Entries indexed 1 .. MaxElements; index 0 is unused so that indices match grid coordinates.
  std::array<std::uint16_t, MaxElements + 1> Values{};
  // Sum of Values[1 .. n]; 32 bits wide because 50 entries of 65535 exceed 16 bits.
  std::uint32_t RowSum = 0;
  // Element (in C) or position (in D) that this row describes; 0 while unnumbered.
  std::uint16_t Id = 0;
};

// A square work matrix, rows indexed 1 .. MaxElements (row 0 is unused).
struct TWorkMatrix {
  std::array<TMatrixRow, MaxElements + 1> Rows{};

  TMatrixRow& operator[](int row) { return Rows[static_cast<std::size_t>(row)]; }
  const TMatrixRow& operator[](int row) const { return Rows[static_cast<std::size_t>(row)]; }
};

// One placement problem: GridSize (element count + 1, the size of a matrix grid with its
// headers), the connection matrix C and the distance matrix D. The procedures of the core take
// it by reference, so several problems can live side by side.
struct TProblem {
  std::uint16_t GridSize = StartElements + 1;
  TWorkMatrix MatrixC;
  TWorkMatrix MatrixD;

  int ElementCount() const { return GridSize - 1; }
};

// True when n is an element count the program accepts (3 .. 50).
constexpr bool IsValidElementCount(long long n) { return n >= MinElements && n <= MaxElements; }

}  // namespace tolvane
