"""A failure seen while rows are read leaves every row before it written: the batches sent and the
rows queued since, not only whole batches."""
import pyarrow as pa
import pytest

from conftest import SAMPLE_PROJECT
from rezezez_ado import ZivozIzException

ROWS = 1500  # one batch of 1024 sent, 476 rows queued when the failing row comes


def labelled(count: int) -> list:
    return [f"n{k}" for k in range(count)]


def stored(count: int) -> str:
    return "".join(f"n{k}={k + 1}\n" for k in range(count))


@pytest.mark.parametrize("write, expected", [
    pytest.param(lambda api: api.add_values_dataframe_arrow(
                     "v", pa.table({"i": ["n0", "n1", "zz", "n2"], "v": [1.0, 2.0, 3.0, 4.0]}),
                     {"extendType": "error"}),
                 stored(2), id="table-within-a-batch"),
    pytest.param(lambda api: api.add_values_dataframe_arrow(
                     "v", pa.table({"i": labelled(ROWS) + ["zz"], "v": [float(k + 1) for k in range(ROWS + 1)]}),
                     {"extendType": "error"}),
                 stored(ROWS), id="table-after-a-batch"),
    pytest.param(lambda api: api.add_values("v", {"n0": 1.0, "n1": 2.0, "zz": 3.0, "n2": 4.0},
                                            {"extendType": "error"}),
                 stored(2), id="dictionary"),
])
def test_rows_before_a_failure_are_written(open_model, engine, write, expected):
    api = open_model(SAMPLE_PROJECT)
    api.walk_model(0, "Exposed")
    api.add_set_values("I", labelled(ROWS))
    with pytest.raises(ZivozIzException) as raised:
        write(api)
    assert raised.value.args == ("Element 'zz' not found in set I", 100)
    assert engine.read_back("v") == expected
