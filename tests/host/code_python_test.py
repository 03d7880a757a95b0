"""A Python file run in the code workspace of the real program: the runtime comes from the program's
own assets over the page scheme, is checked and started in a worker inside the sandboxed relay
frame, and the program reads the CSV file beside it. The output pane is photographed (QELT_SHOT_DIR
keeps the picture) and must not be one flat colour; the stand-in's log shows that the run reached
no service."""

import sys
import unittest

from code_test import WorkspacePage
from qelt_host import StandinProgram

MAIN = "\n".join([
    "import csv",
    "with open('data.csv', newline='') as f:",
    "    rows = list(csv.DictReader(f))",
    "print('строк:', len(rows))",
    "print('сумма:', sum(int(r['n']) for r in rows))",
])
ANSWER = (
    "Расчёт.\n\n```py calc/main.py\n" + MAIN + "\n```\n\n```csv calc/data.csv\nname,n\nа,1\nб,2\nв,39\n```"
)
LOADING = "Загружаем Python… около 10 МБ, только при первом запуске"
LINES = "return [...document.querySelectorAll('.ide-output-body > div')].map((l) => [l.className, l.textContent])"


class PythonRun(WorkspacePage, StandinProgram):

    def test_a_program_reads_the_csv_beside_it(self):
        self.sign_in("Расчёт", ["Посчитай", ANSWER], "python@example.org")
        self.open_from_history("Расчёт")
        self.click(".ide-tree button", "main.py")
        self.wait_page("document.querySelector('.ide-crumbs')?.textContent.endsWith('main.py')", "main.py in the editor")
        log_before = len(self.control("GET", "/__standin/log")["requests"])

        self.click(".ide-run", "Запустить")
        self.app.wait_for(
            lambda: self.page("return [...document.querySelectorAll('.ide-out-sys')].some((l) => l.textContent === 'Готово')"),
            timeout=120, what="the end of the Python run")
        lines = [(kind.replace("ide-out-", ""), text) for kind, text in self.page(LINES)]
        self.assertEqual(lines, [
            ("sys", "▶ calc/main.py"),
            ("sys", LOADING),
            ("out", "строк: 3"),
            ("out", "сумма: 42"),
            ("sys", "Готово"),
        ])
        self.photograph("code-python")

        # The second run uses the kept worker: no loading notice, the same answer.
        self.click(".ide-run", "Запустить")
        self.wait_page("document.querySelectorAll('.ide-output-body > div').length === 4", "the second run's lines")
        self.assertEqual([text for _, text in self.page(LINES)], ["▶ calc/main.py", "строк: 3", "сумма: 42", "Готово"])

        # The runtime came from the program itself: the runs asked the service for nothing.
        later = self.control("GET", "/__standin/log")["requests"][log_before:]
        self.assertEqual([r["path"] for r in later if "pyodide" in r["path"]], [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
