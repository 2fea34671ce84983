#!/usr/bin/env python3
"""Reception benchmark: an installed TrevalonService, TrevalonManager (offscreen), rsyslog and
syslog-ng, side by side, against the local MariaDB server.

For each receiver and storage mode the ladder of rates is climbed; at each rate a fresh receiver
gets N numbered 120-byte messages over UDP from udp_rate_sender (a process of its own), and the
messages found afterwards in the text file and in the table are counted. A rate is lossless for
the file, the table or both when every message arrived there. The lag is the time from the last
send until the last message was in place. The ladder stops after the first rate at which nothing
was lossless any more. With --max-lag, a rate counts for the table only when the table also
caught up within that many seconds after the last send: the rate the table sustains.

Run through run.sh, which builds the sender and the installation first.
"""

import argparse
import configparser
import datetime
import glob
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

RSYSLOG_DATABASE = "trevalon_bench_rsyslog"
SYSLOG_NG_DATABASE = "trevalon_bench_syslogng"
READY_PATIENCE = 60
STOP_PATIENCE = 120
POLL_SECONDS = 0.25


def log(text):
    print(text, flush=True)


def sql(statement, database=""):
    command = ["mariadb", "-N", "-B", "-uroot", "--password="]
    if database:
        command.append(database)
    return subprocess.run(command + ["-e", statement], check=True, capture_output=True,
                          text=True).stdout.strip()


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def cpu_seconds(pid):
    """User plus system CPU time of a process, or None when it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError):
        return None


def mariadb_pid():
    try:
        return int(subprocess.run(["pidof", "mariadbd"], capture_output=True, text=True,
                                  check=True).stdout.split()[0])
    except (subprocess.CalledProcessError, IndexError):
        return None


class LineCounter:
    """Counts the lines of a growing file by reading only what was added since the last look."""

    def __init__(self, pattern):
        self.pattern = pattern
        self.lines = 0
        self.file = None

    def count(self):
        if self.file is None:
            found = sorted(glob.glob(self.pattern))
            if not found:
                return 0
            self.file = open(found[0], "rb")
        while True:
            chunk = self.file.read(1 << 20)
            if not chunk:
                return self.lines
            self.lines += chunk.count(b"\n")

    def distinct_numbers(self, marker):
        numbers = set()
        expression = re.compile(re.escape(marker.encode()) + rb"-(\d{8}) ")
        for path in glob.glob(self.pattern):
            with open(path, "rb") as whole:
                for line in whole:
                    match = expression.search(line)
                    if match:
                        numbers.add(match.group(1))
        return len(numbers)

    def close(self):
        if self.file:
            self.file.close()


class Receiver:
    """One receiver process in a folder of its own, for one run."""

    name = ""

    def __init__(self, folder, port, table):
        self.folder = folder
        self.port = port
        self.table = table
        self.process = None

    def file_pattern(self):
        raise NotImplementedError

    def table_count(self, host):
        raise NotImplementedError

    def distinct_rows(self, host):
        raise NotImplementedError

    def forget_rows(self, host):
        raise NotImplementedError

    def stop(self):
        if self.process is None or self.process.poll() is not None:
            return
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(STOP_PATIENCE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Trevalon(Receiver):
    name = "trevalon"

    def __init__(self, folder, port, table, installation, command=None, environment=None,
                 database=""):
        super().__init__(folder, port, table)
        for sub in ("conf", "log", "dll", "help", "xdg/varnholt"):
            os.makedirs(os.path.join(folder, sub), exist_ok=True)
        shutil.copy(os.path.join(installation, "dll", "libmariadb.so.3"),
                    os.path.join(folder, "dll"))
        with open(os.path.join(folder, "xdg/varnholt/registry.ini"), "w") as registry:
            registry.write(f"[Software\\varnholt\\Trevalon\\Settings]\nAppPath={folder}\n")
        # Default settings but the port, and the table switched off for file only.
        # The manager's version check stays off; its help set is there, or a warning would wait.
        settings = f"[System]\nSysLogPort={port}\nVersionCheckURL=\n"
        if not table:
            settings += "[SysLog DB Backup]\nEnable=0\n"
        settings += database
        with open(os.path.join(folder, "conf", "SysInit.ini"), "w") as ini:
            ini.write(settings)
        with open(os.path.join(folder, "help", "index.htm"), "w") as index:
            index.write("<html></html>")
        environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "xdg"),
                           **(environment or {}))
        command = command or [os.path.join(installation, "bin", "TrevalonService")]
        self.process = subprocess.Popen(command, env=environment, stdin=subprocess.DEVNULL,
                                        stdout=open(os.path.join(folder, "stdout.txt"), "w"),
                                        stderr=subprocess.STDOUT)
        deadline = time.monotonic() + READY_PATIENCE
        while "Trevalon starts." not in self.diagnostic_log():
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"{command[0]} did not start:\n" + self.diagnostic_log())
            time.sleep(0.1)

    def diagnostic_log(self):
        text = ""
        for path in glob.glob(os.path.join(self.folder, "log", "system_*.log")):
            with open(path, errors="replace") as part:
                text += part.read()
        return text

    def errors(self):
        lines = [line for line in self.diagnostic_log().splitlines() if "[ERROR]" in line]
        return len(lines), (lines[0][:200] if lines else "")

    def file_pattern(self):
        return os.path.join(self.folder, "log", "syslog_*.log")

    def table_count(self, host):
        return int(sql(f"select count(*) from syslog where ip='{host}'", "trevalon"))

    def distinct_rows(self, host):
        return int(sql(f"select count(distinct msg) from syslog where ip='{host}'", "trevalon"))

    def forget_rows(self, host):
        sql(f"delete from syslog where ip='{host}'", "trevalon")


class TrevalonOnServer(Trevalon):
    """The service on a MariaDB server of the run's own, where its rows are counted."""

    def __init__(self, folder, port, table, installation, server):
        self.server = server
        super().__init__(folder, port, table, installation, database=server.settings())

    def table_count(self, host):
        return int(self.server.sql(f"select count(*) from syslog where ip='{host}'", "trevalon"))

    def distinct_rows(self, host):
        return int(self.server.sql(f"select count(distinct msg) from syslog where ip='{host}'",
                                   "trevalon"))

    def forget_rows(self, host):
        self.server.sql(f"delete from syslog where ip='{host}'", "trevalon")


class Manager(Trevalon):
    """TrevalonManager offscreen, with the probe of manager_bench_host on its window thread."""

    name = "manager"

    def __init__(self, folder, port, table, installation, host, environment=None, database=""):
        self.report = os.path.join(folder, "stall.txt")
        # When the probe's clock starts, near enough, for its times after the start.
        self.started = time.monotonic()
        super().__init__(folder, port, table, installation, [host, "-platform", "offscreen"],
                         dict({"TREVALON_STALL_REPORT": self.report,
                               "QT_QPA_PLATFORM": "offscreen"}, **(environment or {})),
                         database)

    def stall(self):
        """The window thread's probe figures, once the program ended."""
        try:
            with open(self.report) as report:
                return dict(field.split("=", 1) for field in report.read().split())
        except OSError:
            return {}


def resident_mb(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return None


class Rsyslog(Receiver):
    """rsyslog with omfile and, for the table, ommysql writing rows shaped like ours."""

    def __init__(self, folder, port, table, receive_buffer):
        super().__init__(folder, port, table)
        self.name = "rsyslog" + (f"-{receive_buffer}" if receive_buffer else "")
        buffer_option = f' rcvbufSize="{receive_buffer}"' if receive_buffer else ""
        config = [
            f'global(workDirectory="{folder}" net.enableDNS="off")',
            'module(load="imudp")',
            f'input(type="imudp" address="127.0.0.1" port="{port}"{buffer_option})',
            f'action(type="omfile" file="{folder}/syslog.log")',
        ]
        if table:
            config += [
                'module(load="ommysql")',
                'template(name="row" type="list" option.sql="on") {',
                '  constant(value="insert into syslog (syslog_datetime,ip,facility,severity,msg)'
                ' values (\'")',
                '  property(name="timereported" dateFormat="mysql")',
                '  constant(value="\',\'") property(name="hostname")',
                '  constant(value="\',\'") property(name="syslogfacility-text")',
                '  constant(value="\',\'") property(name="syslogseverity-text")',
                '  constant(value="\',\'") property(name="msg")',
                '  constant(value="\')")',
                '}',
                f'action(type="ommysql" server="localhost" db="{RSYSLOG_DATABASE}" uid="root"'
                ' pwd="" template="row")',
            ]
        with open(os.path.join(folder, "rsyslog.conf"), "w") as conf:
            conf.write("\n".join(config) + "\n")
        self.process = subprocess.Popen(
            ["rsyslogd", "-n", "-f", os.path.join(folder, "rsyslog.conf"), "-i",
             os.path.join(folder, "rsyslogd.pid")],
            stdin=subprocess.DEVNULL, stdout=open(os.path.join(folder, "stdout.txt"), "w"),
            stderr=subprocess.STDOUT)
        deadline = time.monotonic() + READY_PATIENCE
        while not self.bound():
            if self.process.poll() is not None or time.monotonic() > deadline:
                with open(os.path.join(folder, "stdout.txt")) as output:
                    raise RuntimeError("rsyslogd did not start:\n" + output.read())
            time.sleep(0.1)

    def bound(self):
        with open("/proc/net/udp") as table:
            return any(int(line.split()[1].split(":")[1], 16) == self.port
                       for line in table.readlines()[1:])

    def errors(self):
        with open(os.path.join(self.folder, "stdout.txt"), errors="replace") as output:
            lines = [line for line in output.read().splitlines() if "error" in line.lower()]
        return len(lines), (lines[0][:200] if lines else "")

    def file_pattern(self):
        return os.path.join(self.folder, "syslog.log")

    def table_count(self, host):
        return int(sql(f"select count(*) from syslog where ip='{host}'", RSYSLOG_DATABASE))

    def distinct_rows(self, host):
        return int(sql(f"select count(distinct msg) from syslog where ip='{host}'",
                       RSYSLOG_DATABASE))

    def forget_rows(self, host):
        sql("truncate table syslog", RSYSLOG_DATABASE)


class SyslogNg(Receiver):
    """syslog-ng from its unpacked packages, with a file and, for the table, its sql()
    destination writing rows shaped like ours, 1,000 to a transaction."""

    name = "syslog-ng"

    def __init__(self, folder, port, table, root):
        super().__init__(folder, port, table)
        config = [
            "@version: 3.38",
            "options { use-dns(no); keep-hostname(yes); };",
            f'source s {{ udp(ip("127.0.0.1") port({port})); }};',
            f'destination f {{ file("{folder}/syslog.log"); }};',
        ]
        log_path = "log { source(s); destination(f);"
        if table:
            config.append(
                f'destination d {{ sql(type(mysql) host("localhost") username("root") password("")'
                f' database("{SYSLOG_NG_DATABASE}") table("syslog") columns("syslog_datetime",'
                ' "ip", "facility", "severity", "msg") values("${R_YEAR}-${R_MONTH}-${R_DAY}'
                ' ${R_HOUR}:${R_MIN}:${R_SEC}", "${HOST}", "${FACILITY}", "${LEVEL}", "${MSG}")'
                " indexes() flags(explicit-commits) batch-lines(1000) batch-timeout(100)); };")
            log_path += " destination(d);"
        config.append(log_path + " };")
        with open(os.path.join(folder, "syslog-ng.conf"), "w") as conf:
            conf.write("\n".join(config) + "\n")
        libraries = os.path.join(root, "usr/lib/x86_64-linux-gnu")
        self.process = subprocess.Popen(
            [os.path.join(root, "usr/sbin/syslog-ng"), "-F", "--no-caps", "-f",
             os.path.join(folder, "syslog-ng.conf"),
             "--module-path=" + glob.glob(os.path.join(root, "usr/lib/syslog-ng/3.*"))[0],
             "-R", os.path.join(folder, "persist"), "-p", os.path.join(folder, "pid"),
             "-c", os.path.join(folder, "ctl")],
            env=dict(os.environ, LD_LIBRARY_PATH=libraries + ":" + os.path.join(
                root, "usr/lib/syslog-ng")),
            stdin=subprocess.DEVNULL, stdout=open(os.path.join(folder, "stdout.txt"), "w"),
            stderr=subprocess.STDOUT)
        deadline = time.monotonic() + READY_PATIENCE
        while not Rsyslog.bound(self):
            if self.process.poll() is not None or time.monotonic() > deadline:
                with open(os.path.join(folder, "stdout.txt")) as output:
                    raise RuntimeError("syslog-ng did not start:\n" + output.read())
            time.sleep(0.1)

    def errors(self):
        return Rsyslog.errors(self)

    def file_pattern(self):
        return os.path.join(self.folder, "syslog.log")

    def table_count(self, host):
        return int(sql(f"select count(*) from syslog where ip='{host}'", SYSLOG_NG_DATABASE))

    def distinct_rows(self, host):
        return int(sql(f"select count(distinct msg) from syslog where ip='{host}'",
                       SYSLOG_NG_DATABASE))

    def forget_rows(self, host):
        sql("truncate table syslog", SYSLOG_NG_DATABASE)


def prepare_trevalon_table(args):
    """One start of the service makes its database and table as it keeps them (daily partitions
    from its first housekeeping), so that no measured run is its first start."""
    folder = tempfile.mkdtemp(prefix="reception-schema-", dir=args.work)
    service = Trevalon(folder, free_udp_port(), True, args.installation)
    deadline = time.monotonic() + READY_PATIENCE
    while time.monotonic() < deadline and not sql(
            "select partition_name from information_schema.partitions where"
            " table_schema='trevalon' and table_name='syslog' and partition_name is not null"):
        time.sleep(0.5)
    service.stop()
    shutil.rmtree(folder, ignore_errors=True)


def prepare_peer_databases():
    """The peers' tables, shaped as the service makes its own."""
    shape = sql("show create table syslog", "trevalon").split("\t", 1)[1].replace("\\n", "\n")
    for database in (RSYSLOG_DATABASE, SYSLOG_NG_DATABASE):
        sql(f"drop database if exists {database}")
        sql(f"create database {database} character set utf8mb4")
        sql(shape, database)


def wait_database_quiet(patience=180, database=None):
    """Waits until the server (the machine's, or the one of that process id) is idle: the rows the
    last run removed are purged in the background and would otherwise weigh on the next run."""
    database = database or mariadb_pid()
    if database is None:
        return
    deadline = time.monotonic() + patience
    before = cpu_seconds(database)
    while time.monotonic() < deadline:
        time.sleep(1)
        now = cpu_seconds(database)
        if before is None or now is None or now - before < 0.05:
            return
        before = now
    log("the database server did not come to rest; measuring anyway")


def stall_database(seconds):
    """A session that holds the global read lock: inserts wait as on a server that hangs."""
    return subprocess.Popen(["mariadb", "-uroot", "--password=", "-e",
                             f"FLUSH TABLES WITH READ LOCK; SELECT SLEEP({seconds:.0f})"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run_once(args, kind, table, rate, seconds, number, stall=False, database="", server=None):
    if table and not server:
        wait_database_quiet()
    folder = tempfile.mkdtemp(prefix=f"reception-{kind}-", dir=args.work)
    port = free_udp_port()
    if kind == "trevalon" and server:
        receiver = TrevalonOnServer(folder, port, table, args.installation, server)
    elif kind == "trevalon":
        receiver = Trevalon(folder, port, table, args.installation, database=database)
    elif kind == "manager":
        receiver = Manager(folder, port, table, args.installation, args.manager)
    elif kind == "rsyslog":
        receiver = Rsyslog(folder, port, table, "")
    elif kind == "syslog-ng":
        receiver = SyslogNg(folder, port, table, args.syslog_ng)
    else:
        receiver = Rsyslog(folder, port, table, kind.split("-", 1)[1])
    count = int(rate * seconds) if rate else args.max_count
    host = f"b{os.getpid()}r{number}"
    marker = f"m{os.getpid()}r{number}"
    counter = LineCounter(receiver.file_pattern())
    database = server.process.pid if server else mariadb_pid()
    cpu_before = (cpu_seconds(receiver.process.pid), cpu_seconds(database) if database else None)
    staller = stall_database(seconds) if stall else None
    memory = [resident_mb(receiver.process.pid)]
    try:
        sender = subprocess.run(
            [args.sender, "127.0.0.1", str(port), str(count), str(rate), host, marker],
            capture_output=True, text=True, check=False)
        report = dict(field.split("=", 1) for field in sender.stdout.split())
        if "last_send_ns" not in report:
            raise RuntimeError("sender failed: " + sender.stdout + sender.stderr)
        last_send = int(report["last_send_ns"]) / 1e9
        sent = int(report["sent"])
        memory.append(resident_mb(receiver.process.pid))
        if staller:
            staller.wait()

        in_file = in_table = 0
        file_done = table_done = None
        changed = time.time()
        deadline = time.time() + args.drain
        while time.time() < deadline:
            now_file = counter.count()
            try:
                now_table = receiver.table_count(host) if table else 0
            except subprocess.CalledProcessError:
                # The server refused the look (too many connections, say): look again.
                now_table = in_table
            now = time.time()
            if (now_file, now_table) != (in_file, in_table):
                changed = now
            in_file, in_table = now_file, now_table
            if file_done is None and in_file >= sent:
                file_done = now
            if table and table_done is None and in_table >= sent:
                table_done = now
            if file_done and (table_done or not table):
                break
            if now - changed > args.quiet:
                break
            time.sleep(POLL_SECONDS)
        memory.append(resident_mb(receiver.process.pid))
        cpu_after = (cpu_seconds(receiver.process.pid),
                     cpu_seconds(database) if database else None)
        file_whole = in_file == sent and counter.distinct_numbers(marker) == sent
        table_whole = table and in_table == sent and receiver.distinct_rows(host) == sent
        errors, first_error = receiver.errors()
        # The manager's probe figures are written as it ends.
        receiver.stop()
        stall = receiver.stall() if isinstance(receiver, Manager) else None

        def lag(done):
            return (done if done else changed) - last_send

        result = {
            "receiver": receiver.name,
            "mode": "file+table" if table else "file",
            "asked": rate or "max",
            "rate": float(report["rate"]),
            "seconds": float(report["seconds"]),
            "sent": sent,
            "file": in_file,
            "table": in_table if table else None,
            "file_ok": file_whole,
            "table_ok": table_whole if table else None,
            "file_lag": lag(file_done),
            "table_lag": lag(table_done) if table else None,
            "receiver_cpu": (cpu_after[0] - cpu_before[0]) if None not in (cpu_after[0],
                                                                            cpu_before[0]) else None,
            "database_cpu": (cpu_after[1] - cpu_before[1]) if None not in (cpu_after[1],
                                                                            cpu_before[1]) else None,
            "errors": errors,
            "first_error": first_error,
            "memory": memory,
            "stall": stall,
        }
    finally:
        counter.close()
        receiver.stop()
        if table:
            try:
                receiver.forget_rows(host)
            except subprocess.CalledProcessError as error:
                log(f"cannot remove the rows of {host}: {error.stderr}")
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)
    return result


class PrivateServer:
    """A mariadbd of the benchmark's own (data folder, socket, loopback port), so that it can be
    stopped and started without touching the machine's shared server."""

    user = "trevalon_bench"
    password = "bench-pw"

    def __init__(self, folder):
        self.folder = folder
        self.port = free_tcp_port()
        self.process = None
        # A temporary folder of its own: the machine's /tmp is shared with other servers.
        os.makedirs(f"{folder}/tmp")
        subprocess.run(["mariadb-install-db", "--no-defaults", "--user=root",
                        "--auth-root-authentication-method=normal", "--skip-test-db",
                        f"--datadir={folder}/data", f"--tmpdir={folder}/tmp"], check=True,
                       capture_output=True)
        self.start()
        self.sql(f"CREATE USER '{self.user}'@'127.0.0.1' IDENTIFIED BY '{self.password}';"
                 f" GRANT ALL ON *.* TO '{self.user}'@'127.0.0.1';")

    def start(self):
        self.process = subprocess.Popen(
            ["/usr/sbin/mariadbd", "--no-defaults", "--user=root", f"--datadir={self.folder}/data",
             f"--tmpdir={self.folder}/tmp", f"--socket={self.folder}/socket",
             f"--port={self.port}", "--bind-address=127.0.0.1",
             f"--log-error={self.folder}/error.log", f"--pid-file={self.folder}/pid",
             "--skip-name-resolve", "--skip-log-bin", "--innodb-buffer-pool-size=256M",
             "--max-connections=200"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + READY_PATIENCE
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), 1).close()
                return
            except OSError:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("the private mariadbd did not start")
                time.sleep(0.05)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(STOP_PATIENCE)

    def kill(self):
        """Ends the server at once with SIGKILL, as a crash does: statements in flight go
        unanswered, and the next start recovers its data."""
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait(STOP_PATIENCE)

    def stall(self, seconds):
        """A session that holds the global read lock: the server answers but every insert
        waits, as on a server that falls behind."""
        return subprocess.Popen(
            ["mariadb", "--no-defaults", "-uroot", f"--socket={self.folder}/socket", "-e",
             f"FLUSH TABLES WITH READ LOCK; SELECT SLEEP({seconds:.0f})"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def sql(self, statement, database=""):
        command = ["mariadb", "--no-defaults", "-N", "-B", "-uroot", f"--socket={self.folder}/socket"]
        if database:
            command.append(database)
        return subprocess.run(command + ["-e", statement], check=True, capture_output=True,
                              text=True).stdout.strip()

    def settings(self):
        return (f"[Database]\nHost=127.0.0.1\nPort={self.port}\nDBUsername={self.user}\n"
                f"DBPassword={self.password}\n")


def rule_flag_columns(server):
    """The rule table's facility and severity columns, every one of which a rule here ticks."""
    return server.sql("select column_name from information_schema.columns where"
                      " table_schema='trevalon' and table_name='filtering' and"
                      " (column_name like 'facility\\_%' or column_name like 'severity\\_%')"
                      ).split()


def insert_pattern_rules(server, count):
    """`count` rules on every sender, facility and severity, each with a regular expression of
    its own that the benchmark's messages never match: every message is scanned against all of
    them and walks the rules without raising an alarm."""
    columns = rule_flag_columns(server)
    values = []
    for number in range(count):
        flags = ",".join("'y'" for _ in columns)
        pattern = f"DEV{number}-[0-9]-FAIL\\\\b"
        values.append(f"('*','pattern {number}','{pattern}','y',{number},{flags})")
    # In batches: one statement of them all is longer than a command line may be.
    for first in range(0, count, 100):
        server.sql("insert into filtering (ip,name,message_pattern,message_pattern_regex,"
                   "rule_order," + ",".join(columns) + ") values "
                   + ",".join(values[first:first + 100]), "trevalon")
    return int(server.sql("select count(*) from filtering where message_pattern<>''", "trevalon"))


def insert_silence_rules(server, count):
    """`count` rules that watch every sender for a silence of ten minutes: each message is noted
    by all of them, and none raises an alarm while the benchmark's sender keeps sending."""
    columns = rule_flag_columns(server)
    flags = ",".join("'y'" for _ in columns)
    values = ",".join(f"('*','watch {number}',10,{number},{flags})" for number in range(count))
    server.sql("insert into filtering (ip,name,silence_minutes,rule_order," + ",".join(columns)
               + ") values " + values, "trevalon")
    return int(server.sql("select count(*) from filtering where silence_minutes>0", "trevalon"))


def run_rules(args, summary_lines):
    """One rate on a MariaDB server of the run's own, first without rules, then with
    --rules-count rules of --rules-kind, file only or with the table (--rules-table): messages
    filed and stored of sent and the receiver's CPU per message."""
    folder = tempfile.mkdtemp(prefix="reception-rules-", dir=args.work)
    server = PrivateServer(os.path.join(folder, "server"))
    try:
        # A first start makes the receiver's database and its tables.
        Trevalon(os.path.join(folder, "prepare"), free_udp_port(), False, args.installation,
                 database=server.settings()).stop()
        insert_rules = insert_silence_rules if args.rules_kind == "silence" else insert_pattern_rules
        for rules in (0, args.rules_count):
            if rules:
                loaded = insert_rules(server, rules)
                log(f"rules: {loaded} {args.rules_kind} rules stored")
            result = run_once(args, "trevalon", args.rules_table, args.rules_rate,
                              args.rules_seconds, rules, server=server)
            cpu = result["receiver_cpu"]
            per_message = cpu / result["file"] * 1e6 if cpu and result["file"] else None
            stored = ""
            if args.rules_table:
                stored = (f" stored {result['table']} ({'whole' if result['table_ok'] else 'LOST'},"
                          f" lag {result['table_lag']:.1f}s),")
            line = (f"{args.rules_kind} rules {rules:>5}: sent {result['sent']} at"
                    f" {result['rate']:.0f}/s,"
                    f" filed {result['file']} ({'lossless' if result['file_ok'] else 'LOST'}),"
                    + stored +
                    f" receiver CPU {cpu:.2f}s = "
                    + (f"{per_message:.2f} us/msg" if per_message else "-")
                    + f", errors {result['errors']}, load {os.getloadavg()[0]:.2f}")
            log(line)
            summary_lines.append(line)
    finally:
        server.stop()
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)


def held_stores(receiver):
    """How often the receiver logged that every row it held was stored."""
    return receiver.diagnostic_log().count("takes rows again")


def free_tcp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def outage_plan(args):
    """When, in seconds after the first send, the server goes down, and for how long each time:
    once in the middle for stop and stall, --outage-kills times evenly spread for kill."""
    length = args.outage_length
    if length is None:
        length = 3 if args.outage_kind == "kill" else 20
    if length <= 0:
        return [], 0
    if args.outage_kind == "kill":
        step = args.outage_seconds / (args.outage_kills + 1)
        return [step * (number + 1) for number in range(args.outage_kills)], length
    return [(args.outage_seconds - length) / 2], length


def run_outage(args):
    """File plus table at one rate while the receiver's own server goes down during the send and
    comes back: stopped once in the middle, made to hold every insert, or killed with SIGKILL
    several times. Rows stored of sent, duplicates and missing rows, the catch-up after the
    server's last return, and the receiver's peak resident memory."""
    folder = tempfile.mkdtemp(prefix="reception-outage-", dir=args.work)
    server = PrivateServer(os.path.join(folder, "server"))
    receiver = None
    downs, length = outage_plan(args)
    staller = None

    def take_down():
        nonlocal staller
        if args.outage_kind == "stall":
            staller = server.stall(length)
        elif args.outage_kind == "kill":
            server.kill()
        else:
            server.stop()

    def bring_back():
        if args.outage_kind == "stall":
            staller.wait()
        else:
            server.start()

    try:
        port = free_udp_port()
        receiver = Trevalon(os.path.join(folder, "trevalon"), port, True, args.installation,
                            database=server.settings())
        count = int(args.outage_rate * args.outage_seconds)
        host = f"o{os.getpid()}"
        marker = f"m{os.getpid()}o"
        started = time.monotonic()
        sender = subprocess.Popen(
            [args.sender, "127.0.0.1", str(port), str(count), str(args.outage_rate), host, marker],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        peak = 0.0
        down_at = returned_at = None
        held_done = None
        ends_before = 0
        pending = list(downs)
        while sender.poll() is None:
            elapsed = time.monotonic() - started
            if down_at is None and pending and elapsed >= pending[0]:
                pending.pop(0)
                take_down()
                down_at = time.monotonic()
                log(f"outage: server {args.outage_kind} at {elapsed:.1f}s")
            if down_at is not None and time.monotonic() - down_at >= length:
                bring_back()
                down_at = None
                returned_at = time.monotonic()
                held_done = None
                ends_before = held_stores(receiver)
                log(f"outage: server back at {returned_at - started:.1f}s")
            if (returned_at is not None and held_done is None
                    and held_stores(receiver) > ends_before):
                held_done = time.monotonic()
            peak = max(peak, resident_mb(receiver.process.pid) or 0)
            time.sleep(0.2)
        if down_at is not None:
            bring_back()
            returned_at = time.monotonic()
            held_done = None
            ends_before = held_stores(receiver)
        if returned_at is None:
            returned_at = time.monotonic()
        output, _ = sender.communicate()
        report = dict(field.split("=", 1) for field in output.split())
        sent = int(report["sent"])
        counter = LineCounter(receiver.file_pattern())
        rows = 0
        caught_up = None
        changed = time.monotonic()
        deadline = time.monotonic() + args.drain
        while time.monotonic() < deadline:
            peak = max(peak, resident_mb(receiver.process.pid) or 0)
            try:
                now_rows = int(server.sql(f"select count(*) from syslog where ip='{host}'",
                                          "trevalon"))
            except subprocess.CalledProcessError:
                now_rows = rows
            if now_rows != rows:
                changed = time.monotonic()
            rows = now_rows
            if downs and held_done is None and held_stores(receiver) > ends_before:
                held_done = time.monotonic()
            if rows >= sent:
                caught_up = time.monotonic()
                break
            if time.monotonic() - changed > args.quiet:
                break
            time.sleep(POLL_SECONDS)
        in_file = counter.count()
        counter.close()
        distinct = int(server.sql(f"select count(distinct msg) from syslog where ip='{host}'",
                                  "trevalon"))
        lines = receiver.diagnostic_log().splitlines()
        outage_lines = [line for line in lines
                        if "cannot take rows" in line or "takes rows again" in line]
        spool_full = sum("Row Spool Full" in line for line in lines)
        catch_up = "not caught up" if caught_up is None else f"{caught_up - returned_at:.1f}s"
        after = "the server's last return" if downs else "the last send"
        if downs and held_done:
            after += f", the rows held during the outage {held_done - returned_at:.1f}s after it"
        outage = (f"{args.outage_kind} {len(downs)} x {length:.0f}s" if downs else "kept")
        log(f"private  file+table asked {args.outage_rate:.0f}/s sent {sent} at"
            f" {float(report['rate']):.0f}/s in {float(report['seconds']):.1f}s, server"
            f" {outage}: file {in_file}/{sent} table {rows}/{sent} (distinct {distinct},"
            f" duplicates {rows - distinct}, missing {sent - distinct}) caught up {catch_up}"
            f" after {after}, peak rss {peak:.0f} MB, rows failed for a full spool {spool_full}")
        for line in outage_lines[:2 * max(len(downs), 3)]:
            log("  " + line)
    finally:
        if receiver:
            receiver.stop()
        server.stop()
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)


EXPIRED_ROWS_BEFORE = "2021-01-01"


class HousekeepingWatch(threading.Thread):
    """Looks at the server's running statements twice a second and notes each housekeeping
    delete: when it was first and last seen (seconds after `origin`) and the longest time the
    server gave it."""

    def __init__(self, server, origin):
        super().__init__(daemon=True)
        self.server = server
        self.origin = origin
        self.runs = {}
        self.ending = threading.Event()

    def run(self):
        while not self.ending.wait(0.5):
            try:
                found = self.server.sql("select id, time_ms from information_schema.processlist"
                                        " where info like 'delete from syslog where %'")
            except subprocess.CalledProcessError:
                continue
            now = time.monotonic() - self.origin
            for line in found.splitlines():
                session, milliseconds = line.split("\t")
                first, _, longest = self.runs.get(session, (now, now, 0.0))
                self.runs[session] = (first, now, max(longest, float(milliseconds)))

    def stop(self):
        self.ending.set()
        self.join()

    def describe(self, send_began):
        """Each run as "+<s into the send> <s>s", in the order they began."""
        return ", ".join(f"+{first - send_began:.0f}s {longest / 1000:.1f}s"
                         for first, _, longest in sorted(self.runs.values())) or "none seen"


def thread_cpu(pid):
    """CPU seconds of each thread of a process, by thread id: (name, seconds)."""
    threads = {}
    for stat_path in glob.glob(f"/proc/{pid}/task/*/stat"):
        try:
            with open(stat_path) as stat:
                text = stat.read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        if stat_path.split("/")[4] == str(pid):
            name = "window thread"
        fields = text.rsplit(")", 1)[1].split()
        threads[stat_path.split("/")[4]] = (
            name, (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK"))
    return threads


def busiest_threads(before, after, shown=5):
    """The threads that used the most CPU between two thread_cpu looks, as "name/tid 12.3s"."""
    used = sorted(((seconds - before.get(tid, (name, 0))[1], name, tid)
                   for tid, (name, seconds) in after.items()), reverse=True)
    return ", ".join(f"{name}/{tid} {seconds:.1f}s" for seconds, name, tid in used[:shown])


def expired_rows(server):
    return int(server.sql(f"select count(*) from syslog where syslog_datetime<'"
                          f"{EXPIRED_ROWS_BEFORE}'", "trevalon"))


def saved_system_log_days(folder):
    """The system log's HouseKeepDay in SysInit.ini, which each Options save steps on by one."""
    ini = configparser.ConfigParser(interpolation=None, strict=False)
    ini.optionxform = str
    ini.read(os.path.join(folder, "conf", "SysInit.ini"))
    return ini.get("System Log", "HouseKeepDay", fallback="missing")


def make_schema(args, server, folder):
    """The database and its tables, made by the service's start-up, so that neither run of the
    manager is its first start."""
    service = Trevalon(os.path.join(folder, "schema"), free_udp_port(), True, args.installation,
                       database=server.settings())
    service.stop()
    if "syslog" not in server.sql("show tables", "trevalon").split():
        raise RuntimeError("the service made no table syslog:\n" + service.diagnostic_log())


def add_expired_rows(server, count):
    """`count` rows dated 2020, which housekeeping deletes, in one statement."""
    began = time.monotonic()
    server.sql("insert into syslog (syslog_datetime,ip,facility,severity,msg)"
               " select '2020-01-01 00:00:00' + interval seq second, 'expired', 'local0', 'info',"
               f" concat('expired row ', seq, ' ', repeat('x', 100)) from seq_1_to_{count}",
               "trevalon")
    return time.monotonic() - began


def run_with_operations(args, server, folder, operations):
    """One run of the manager, file and table on, at args.operations_rate for
    args.operations_seconds; with `operations`, housekeeping over expired rows and Options saves
    during the send."""
    name = "operations" if operations else "plain"
    server.sql("truncate table syslog", "trevalon")
    result = {"name": name, "expired_before": 0, "expired_after": 0, "insert_seconds": None}
    environment = {}
    if operations:
        result["insert_seconds"] = add_expired_rows(server, args.operations_expired_rows)
        result["expired_before"] = expired_rows(server)
        environment = {"TREVALON_HOUSEKEEPING_SECONDS": f"{args.operations_housekeeping:.0f}",
                       "TREVALON_OPTIONS_SAVES": args.operations_saves}
    wait_database_quiet(database=server.process.pid)
    port = free_udp_port()
    receiver = Manager(os.path.join(folder, name), port, True, args.installation, args.manager,
                       environment, server.settings())
    watch = HousekeepingWatch(server, receiver.started)
    watch.start()
    count = int(args.operations_rate * args.operations_seconds)
    host = f"s{os.getpid()}{name[0]}"
    marker = f"m{os.getpid()}{name[0]}"
    counter = LineCounter(receiver.file_pattern())
    try:
        result["load_before"] = os.getloadavg()[0]
        cpu_before = (cpu_seconds(receiver.process.pid), cpu_seconds(server.process.pid))
        threads_before = thread_cpu(receiver.process.pid)
        send_began = time.monotonic() - receiver.started
        sender = subprocess.run(
            [args.sender, "127.0.0.1", str(port), str(count), str(args.operations_rate), host,
             marker], capture_output=True, text=True, check=False)
        report = dict(field.split("=", 1) for field in sender.stdout.split())
        if "sent" not in report:
            raise RuntimeError("sender failed: " + sender.stdout + sender.stderr)
        sent = int(report["sent"])
        result["load_after"] = os.getloadavg()[0]
        last_send = time.monotonic()
        in_file = in_table = 0
        changed = time.monotonic()
        while time.monotonic() - last_send < args.drain:
            in_file = counter.count()
            try:
                now_table = int(server.sql(f"select count(*) from syslog where ip='{host}'",
                                           "trevalon"))
            except subprocess.CalledProcessError:
                now_table = in_table
            if now_table != in_table:
                changed = time.monotonic()
            in_table = now_table
            if in_file >= sent and in_table >= sent:
                break
            if time.monotonic() - changed > args.quiet:
                break
            time.sleep(POLL_SECONDS)
        result["drain_seconds"] = time.monotonic() - last_send
        result["cpu"] = (cpu_seconds(receiver.process.pid) - cpu_before[0],
                         cpu_seconds(server.process.pid) - cpu_before[1])
        result["threads"] = busiest_threads(threads_before, thread_cpu(receiver.process.pid))
        result.update(
            sent=sent, rate=float(report["rate"]), send_began=send_began, file=in_file,
            table=in_table,
            file_ok=in_file == sent and counter.distinct_numbers(marker) == sent,
            table_ok=in_table == sent and int(server.sql(
                f"select count(distinct msg) from syslog where ip='{host}'", "trevalon")) == sent)
        receiver.stop()
        watch.stop()
        result["errors"], result["first_error"] = receiver.errors()
        result["stall_lines"] = receiver.diagnostic_log().count("Housekeeping of the last hour")
        result["stall"] = receiver.stall()
        result["housekeeping"] = watch.describe(send_began)
        result["expired_after"] = expired_rows(server)
        result["saved_days"] = saved_system_log_days(receiver.folder)
    finally:
        counter.close()
        receiver.stop()
        if watch.is_alive():
            watch.stop()
    return result


def run_stall_operations(args):
    """The manager alone at one rate, file and table on a MariaDB server of the run's own (so
    that no database of the machine is touched), twice: plain, then with the housekeeping timer
    firing over expired rows and Options saved during the send. Reports the window thread's
    stall and whether every message arrived, side by side."""
    folder = tempfile.mkdtemp(prefix="stall-operations-", dir=args.work)
    server = PrivateServer(os.path.join(folder, "server"))
    results = []
    try:
        make_schema(args, server, folder)
        for operations in (False, True):
            result = run_with_operations(args, server, folder, operations)
            results.append(result)
            log(describe_operations_run(result))
    finally:
        server.stop()
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)
    log(f"\nmanager at {args.operations_rate:.0f} msg/s for {args.operations_seconds:.0f} s,"
        f" file and table (target: window stall p99 < 30 ms, max < 200 ms)")
    log(f"{'run':<11} {'load':>9} {'p99 ms':>7} {'max ms':>7} {'>30ms':>6} {'held':>5}"
        f" {'file':>5} {'table':>5}  housekeeping (+start into the send, duration); expired rows")
    for result in results:
        stall = result["stall"]
        log(f"{result['name']:<11} {result['load_before']:>4.1f}/{result['load_after']:<4.1f}"
            f" {stall.get('p99_ms', '-'):>7} {stall.get('max_ms', '-'):>7}"
            f" {stall.get('over_30ms', '-'):>6} {stall.get('held', '-'):>5}"
            f" {'ok' if result['file_ok'] else 'LOSS':>5}"
            f" {'ok' if result['table_ok'] else 'LOSS':>5}  {result['housekeeping']};"
            f" {result['expired_before']} -> {result['expired_after']}")


def describe_operations_run(result):
    stall = result["stall"]
    text = (f"{result['name']}: sent {result['sent']} at {result['rate']:.0f}/s from"
            f" {result['send_began']:.1f}s after the start, file {result['file']}"
            f" {'ok' if result['file_ok'] else 'LOSS'}, table {result['table']}"
            f" {'ok' if result['table_ok'] else 'LOSS'}, drained {result['drain_seconds']:.1f}s"
            f" after the last send; cpu manager {result['cpu'][0]:.1f}s, its MariaDB server"
            f" {result['cpu'][1]:.1f}s; load {result['load_before']:.2f} before the send,"
            f" {result['load_after']:.2f} after it\n"
            f"  the manager's busiest threads: {result['threads']}\n"
            f"  window stall p99 {stall.get('p99_ms', '-')} ms max {stall.get('max_ms', '-')} ms"
            f" at {stall.get('max_at_s', '-')}s, {stall.get('over_30ms', '-')} probes of"
            f" {stall.get('probes', '-')} over 30 ms (mostly waiting for a core"
            f" {stall.get('starved', '-')}, busy {stall.get('busy', '-')}, held by a wait"
            f" {stall.get('held', '-')})\n"
            f"  latest (s after the start@ms late:ms on a core:ms waiting for one):"
            f" {stall.get('late', '-')}")
    if result["insert_seconds"] is not None:
        text += (f"\n  expired rows {result['expired_before']} (inserted in"
                 f" {result['insert_seconds']:.1f}s), left after the run"
                 f" {result['expired_after']}; housekeeping runs seen (+start into the send,"
                 f" duration): {result['housekeeping']}; \"still runs\" warnings"
                 f" {result['stall_lines']}\n"
                 f"  Options saves {stall.get('saves', '-')} (the system log's HouseKeepDay"
                 f" in SysInit.ini now {result['saved_days']}, 7 before); steps (name@s:ms"
                 f" held):"
                 f" {stall.get('steps', '-')}")
    if result["errors"]:
        text += f"\n  errors {result['errors']}: {result['first_error']}"
    return text


def describe(result):
    def number(value):
        return "-" if value is None else f"{value:.1f}"
    table = "" if result["table"] is None else (
        f" table {result['table']}/{result['sent']} {'ok' if result['table_ok'] else 'LOSS'}"
        f" lag {number(result['table_lag'])}s")
    error = f" errors {result['errors']}: {result['first_error']}" if result["errors"] else ""
    memory = "/".join(number(value) for value in result["memory"])
    stall = result["stall"]
    if stall is not None:
        error += (f" window stall p99 {stall.get('p99_ms', '-')} ms"
                  f" max {stall.get('max_ms', '-')} ms")
    return (f"{result['receiver']:<11} {result['mode']:<10} asked {str(result['asked']):>7}/s"
            f" sent {result['sent']} at {result['rate']:.0f}/s in {result['seconds']:.1f}s:"
            f" file {result['file']}/{result['sent']} {'ok' if result['file_ok'] else 'LOSS'}"
            f" lag {number(result['file_lag'])}s{table}"
            f" cpu receiver {number(result['receiver_cpu'])}s"
            f" mariadb {number(result['database_cpu'])}s rss start/sent/drained {memory} MB"
            f"{error}")


def ommysql_present():
    found = subprocess.run(["dpkg-query", "-L", "rsyslog-mysql"], capture_output=True, text=True)
    return "/ommysql.so" in found.stdout


def climb(args, kind, table, rates, seconds, summary, number, stall=False):
    if table and kind.startswith("rsyslog") and not ommysql_present():
        log(f"{kind}: ommysql (rsyslog-mysql) is missing, so no file+table runs")
        return
    best = {"file": None, "table": None, "both": None}
    lag = {"file": None, "table": None, "both": None}
    for rate in rates:
        number[0] += 1
        result = run_once(args, kind, table, rate, seconds, number[0], stall)
        log(describe(result))
        outcomes = {"file": result["file_ok"]}
        if table:
            outcomes["table"] = result["table_ok"]
            outcomes["both"] = result["file_ok"] and result["table_ok"]
        if table and args.max_lag is not None and result["table_lag"] > args.max_lag:
            outcomes["table"] = outcomes["both"] = False
        for key, whole in outcomes.items():
            if whole:
                best[key] = result["rate"]
                lag[key] = (result["file_lag"] if key == "file" else result["table_lag"]
                            if key == "table" else max(result["file_lag"], result["table_lag"]))
        if not any(outcomes.values()):
            break
    mode = "file+stalled" if stall else "file+table" if table else "file"
    summary.append((kind, mode, seconds, best, lag))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--installation", required=True, help="installed TrevalonService")
    parser.add_argument("--sender", required=True, help="the udp_rate_sender program")
    parser.add_argument("--manager", help="the manager_bench_host program, for --receivers manager")
    parser.add_argument("--work", default=tempfile.gettempdir(), help="folder for run folders")
    parser.add_argument("--receivers", default="trevalon,rsyslog,rsyslog-4m",
                        help="trevalon, manager, rsyslog (kernel default buffer), rsyslog-<size>,"
                             " syslog-ng")
    parser.add_argument("--syslog-ng", help="the root syslog-ng's packages are unpacked into")
    parser.add_argument("--max-lag", type=float, default=None,
                        help="seconds after the last send within which the table must be"
                             " complete for the rate to count")
    parser.add_argument("--modes", default="file,file+table",
                        help="file, file+table, file+stalled-table (the table's server holds"
                             " every insert for the whole send), outage (trevalon only, file"
                             " plus table on a server of its own that goes down during the send,"
                             " see --outage-kind), stall-operations (the manager alone, file plus"
                             " table on a server of its own, plain and with housekeeping and"
                             " Options saves during the send), rules (trevalon only, on"
                             " a server of its own, without and with --rules-count rules of"
                             " --rules-kind)")
    parser.add_argument("--outage-rate", type=float, default=20000)
    parser.add_argument("--outage-seconds", type=float, default=60)
    parser.add_argument("--outage-kind", choices=("stop", "stall", "kill"), default="stop",
                        help="stop the server, let it answer but hold every insert (the"
                             " global read lock), or kill it with SIGKILL --outage-kills times")
    parser.add_argument("--outage-length", type=float, default=None,
                        help="seconds the server is down each time (default 20, for kill 3); 0:"
                             " it keeps running, the plain file plus table case on a server of"
                             " its own")
    parser.add_argument("--outage-kills", type=int, default=5,
                        help="for --outage-kind kill: how often, evenly spread over the send")
    parser.add_argument("--rules-count", type=int, default=1000,
                        help="for --modes rules: the pattern rules of the second run")
    parser.add_argument("--rules-kind", choices=("pattern", "silence"), default="pattern",
                        help="for --modes rules: regular-expression rules that match nothing, or"
                             " rules that watch every sender for silence")
    parser.add_argument("--rules-table", action="store_true",
                        help="for --modes rules: file plus table instead of file only")
    parser.add_argument("--rules-rate", type=float, default=40000)
    parser.add_argument("--rules-seconds", type=float, default=30)
    parser.add_argument("--operations-rate", type=float, default=20000)
    parser.add_argument("--operations-seconds", type=float, default=60)
    parser.add_argument("--operations-expired-rows", type=int, default=1000000,
                        help="rows older than HouseKeepDay in the table before the second run")
    parser.add_argument("--operations-housekeeping", type=float, default=20,
                        help="the housekeeping interval in the second run, in seconds from the"
                             " manager's start (an hour otherwise)")
    parser.add_argument("--operations-saves", default="25,35,45",
                        help="seconds from the manager's start at which Options are saved in the"
                             " second run")
    parser.add_argument("--file-rates", default="25000,50000,75000,100000,125000,150000,0",
                        help="rates per second to climb for file only; 0 = the sender's limit")
    parser.add_argument("--table-rates", default="5000,10000,15000,20000,30000,40000,60000")
    parser.add_argument("--file-seconds", type=float, default=10)
    parser.add_argument("--table-seconds", type=float, default=30)
    parser.add_argument("--max-count", type=int, default=1500000,
                        help="messages sent at the sender's limit")
    parser.add_argument("--drain", type=float, default=300,
                        help="longest wait for the last message after the last send")
    parser.add_argument("--quiet", type=float, default=15,
                        help="a run ends when nothing arrived for this long")
    parser.add_argument("--keep", action="store_true", help="keep the run folders")
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)

    modes = args.modes.split(",")
    if "file+table" in modes or "file+stalled-table" in modes:
        prepare_trevalon_table(args)
        prepare_peer_databases()
    log(f"reception benchmark {datetime.datetime.now():%Y-%m-%d %H:%M:%S},"
        f" {os.cpu_count()} cores, load {os.getloadavg()[0]:.2f}")
    summary = []
    rules_lines = []
    number = [0]
    try:
        for mode in modes:
            if mode == "rules":
                run_rules(args, rules_lines)
                continue
            if mode == "outage":
                run_outage(args)
                continue
            if mode == "stall-operations":
                run_stall_operations(args)
                continue
            stall = mode == "file+stalled-table"
            table = mode == "file+table" or stall
            rates = [float(rate) for rate in
                     (args.table_rates if table else args.file_rates).split(",")]
            seconds = args.table_seconds if table else args.file_seconds
            for kind in args.receivers.split(","):
                climb(args, kind, table, rates, seconds, summary, number, stall)
    finally:
        if "file+table" in modes or "file+stalled-table" in modes:
            for database in (RSYSLOG_DATABASE, SYSLOG_NG_DATABASE):
                sql(f"drop database if exists {database}")

    log(f"\nfinished {datetime.datetime.now():%Y-%m-%d %H:%M:%S}, load {os.getloadavg()[0]:.2f}")
    for line in rules_lines:
        log(line)
    if not summary:
        return 0
    log("highest lossless rate (msg/s) and the lag after the last send at that rate:")
    log(f"{'receiver':<11} {'mode':<10} {'seconds':>7} {'file':>16} {'table':>16} {'both':>16}")
    for kind, mode, seconds, best, lag in summary:
        def cell(key):
            if best[key] is None:
                return "-" if mode == "file" and key != "file" else "none"
            return f"{best[key]:.0f} ({lag[key]:.1f}s)"
        log(f"{kind:<11} {mode:<10} {seconds:>7.0f} {cell('file'):>16} {cell('table'):>16}"
            f" {cell('both'):>16}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
