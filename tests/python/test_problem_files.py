"""read_problem and write_problem through the core's reader and atomic writer."""

from pathlib import Path

import numpy as np
import pytest

import tolvane

QAPLIB = Path(__file__).resolve().parent.parent / "data" / "qaplib"


def test_reads_qaplib_text():
    A, B = tolvane.read_problem(QAPLIB / "nug12.dat")
    assert A.shape == B.shape == (12, 12) and A.dtype == np.int64
    values = [int(token) for token in (QAPLIB / "nug12.dat").read_text().split()]
    assert A.ravel().tolist() == values[1:145] and B.ravel().tolist() == values[145:289]


@pytest.mark.parametrize("form", ["dat", "qaplib"])
def test_round_trip(tmp_path, form):
    rng = np.random.default_rng(4)
    A = rng.integers(0, 65536, size=(7, 7))
    B = rng.integers(0, 65536, size=(7, 7))
    path = tmp_path / f"problem.{form}"
    tolvane.write_problem(path, A, B, form=form)
    back_A, back_B = tolvane.read_problem(str(path))
    assert (back_A == A).all() and (back_B == B).all()
    tolvane.write_problem(path, B, A, form=form)  # replaces the file whole
    back_A, back_B = tolvane.read_problem(path)
    assert (back_A == B).all() and (back_B == A).all()
    assert [p.name for p in tmp_path.iterdir()] == [path.name]


@pytest.mark.parametrize("form, A, message", [
    ("dat", np.full((4, 4), 65536), "65535"),
    ("dat", np.ones((51, 51), dtype=int), "50"),
    ("dat", -np.ones((4, 4), dtype=int), r"-1 is outside 0 \.\. 65535"),
    ("qaplib", -np.ones((4, 4), dtype=int), r"QAPLIB text.*-1.*outside 0 \.\. 2147483647"),
    ("qaplib", np.full((4, 4), 2**31), r"2147483648 is outside 0 \.\. 2147483647"),
], ids=["dat entry", "dat size", "dat negative", "qaplib negative", "qaplib entry"])
def test_write_refuses_what_the_form_cannot_hold(tmp_path, form, A, message):
    path = tmp_path / "p"
    with pytest.raises(ValueError, match=message):
        tolvane.write_problem(path, A, np.ones_like(A), form=form)
    assert not path.exists()


def test_read_and_write_failures(tmp_path):
    with pytest.raises(OSError, match="missing.dat"):
        tolvane.read_problem(tmp_path / "missing.dat")
    (tmp_path / "bad.txt").write_text("3\n1 2 x\n")
    with pytest.raises(ValueError, match="bad.txt"):
        tolvane.read_problem(tmp_path / "bad.txt")
    with pytest.raises(OSError, match="cannot create"):
        tolvane.write_problem(tmp_path / "no" / "such" / "p.dat", np.ones((3, 3)), np.ones((3, 3)))
