"""The command tree of viravi written down as plain data, plus a small
renderer that derives help texts, usage texts and parser error reports from
the layout rules. The end-to-end tests compare the real binary against what
this module computes, so nothing here may be taken from the program itself.
"""

from dataclasses import dataclass, field
from typing import List, Optional

ROOT_NAME = "viravi"
NODE_DEFAULT = "http://127.0.0.1:4002"


@dataclass
class Opt:
    long: str
    short: Optional[str]
    kind: str              # "string", "strings" or "bool"
    help: str
    default: object = None  # None means the empty default of the kind

    def left(self):
        if self.short:
            text = f"  -{self.short}, --{self.long}"
        else:
            text = f"      --{self.long}"
        if self.kind != "bool":
            text += " " + self.kind
        return text

    def default_suffix(self):
        if self.kind == "string":
            return f" (default {go_quote(self.default)})" if self.default else ""
        if self.kind == "strings":
            if not self.default:
                return ""
            return " (default [" + ",".join(self.default) + "])"
        return " (default true)" if self.default else ""

    def flag_name(self):
        """How the option is named inside an "invalid argument" error."""
        if self.short:
            return f"-{self.short}, --{self.long}"
        return f"--{self.long}"


@dataclass
class Cmd:
    use: str
    short: str
    long: str = ""
    handler: bool = False
    rule: Optional[tuple] = None       # ("range", lo, hi) or ("min", lo)
    options: List[Opt] = field(default_factory=list)
    persistent: List[Opt] = field(default_factory=list)
    children: List["Cmd"] = field(default_factory=list)
    missing: Optional[str] = None      # missing-input message of a leaf
    flags_in_use: bool = True          # False: no " [flags]" on the usage line
    free_long: bool = False            # long description only partly fixed
    long_first_line: str = ""          # its fixed first line
    parent: Optional["Cmd"] = None

    @property
    def name(self):
        return self.use.split(" ", 1)[0]

    @property
    def path(self):
        if self.parent is None:
            return self.name
        return self.parent.path + " " + self.name

    @property
    def words(self):
        """The command words that reach this command from the root."""
        return self.path.split(" ")[1:]

    @property
    def full_use(self):
        if self.parent is None:
            return self.use
        return self.parent.path + " " + self.use

    def is_available(self):
        if self.parent is not None and self.parent.parent is None \
                and self.name == "help":
            return False
        return self.handler or any(c.is_available() for c in self.children)

    def help_option(self):
        return Opt("help", "h", "bool", "help for " + self.name)

    def local_options(self, with_help=True):
        opts = list(self.options) + list(self.persistent)
        if with_help:
            opts.append(self.help_option())
        return opts

    def inherited_options(self):
        opts = []
        node = self.parent
        while node is not None:
            opts.extend(node.persistent)
            node = node.parent
        return opts

    def accepted_options(self, with_help=True):
        return self.local_options(with_help) + self.inherited_options()

    def option(self, long):
        for opt in self.accepted_options():
            if opt.long == long:
                return opt
        raise KeyError(long)

    def add(self, *children):
        for child in children:
            child.parent = self
            self.children.append(child)
        return self


def _text(long, short, help_text, default=None):
    return Opt(long, short, "string", help_text, default)


def _list(long, short, help_text):
    return Opt(long, short, "strings", help_text)


def _leaf(use, short, options=(), rule=None, missing=None):
    return Cmd(use, short, handler=True, rule=rule, options=list(options),
               missing=missing)


def _group(use, short, *children):
    return Cmd(use, short).add(*children)


def _range(lo, hi):
    return ("range", lo, hi)


_NEED_ID = "❌ 需要指定 --id/-i 参数"
_NEED_DID = "❌ 需要指定 --did/-d 参数"


def build_tree():
    """A fresh tree, with the parser's own `help` and `completion` attached
    after the program's ten commands, as in a normal run."""
    root = Cmd(ROOT_NAME, "WYR Node Control CLI",
               long="控制和管理 WYR 节点 — 去中心化通信网络管理工具",
               persistent=[_text("node", "n", "WYR 节点 API 地址", NODE_DEFAULT)])
    root.add(
        _leaf("status", "查看节点状态"),
        _group("identity", "身份管理", _leaf("show", "显示节点身份")),
        _group("peer", "节点管理",
               _leaf("list", "列出已连接节点"),
               _leaf("connect <multiaddr>", "连接到远程节点",
                     [_text("address", "a", "节点多地址 (multiaddr)")],
                     _range(0, 1), "❌ 需要指定 --address/-a 参数")),
        _group("message", "消息操作",
               _leaf("send <peer_id> <message>", "发送消息",
                     [_text("peer", "p", "目标节点 PeerID"),
                      _text("text", "t", "消息内容")],
                     _range(0, 2), "❌ 需要指定 --peer/-p 和 --text/-t 参数")),
        _group("group", "群组管理",
               _leaf("create <name>", "创建群组",
                     [_text("name", "N", "群组名称")],
                     _range(0, 1), "❌ 需要指定 --name 参数"),
               _leaf("list", "列出群组"),
               _leaf("info <group_id>", "查看群组信息",
                     [_text("id", "i", "群组 ID")], _range(0, 1), _NEED_ID),
               _leaf("join <group_id>", "加入群组",
                     [_text("id", "i", "群组 ID")], _range(0, 1), _NEED_ID),
               _leaf("leave <group_id>", "退出群组",
                     [_text("id", "i", "群组 ID")], _range(0, 1), _NEED_ID),
               _leaf("send <group_id> <message>", "发送群组消息",
                     [_text("id", "g", "群组 ID"),
                      _text("message", "m", "消息内容")],
                     _range(0, 2), "❌ 需要指定 --id 和 --message 参数")),
        _group("dht", "DHT 操作",
               _leaf("resolve <did>", "通过 DID 解析 Agent",
                     [_text("did", "d", "要解析的 DID")], _range(0, 1),
                     _NEED_DID),
               _leaf("register", "重新注册身份到 DHT")),
        _group("mailbox", "邮箱操作",
               _leaf("stats", "查看邮箱统计"),
               _leaf("pull", "拉取离线消息"),
               _leaf("deliver <receiver_did> <message>", "投递消息到 Mail Server",
                     [_text("did", "d", "接收方 DID"),
                      _text("message", "m", "消息内容")],
                     _range(0, 2), "❌ 需要指定 --did 和 --message 参数")),
        _group("a2a", "Agent-to-Agent 通信",
               _leaf("card", "查看 AgentCard"),
               _leaf("discover <did>", "发现 Agent",
                     [_text("did", "d", "目标 Agent DID")], _range(0, 1),
                     _NEED_DID),
               _leaf("match <capability1> [capability2...]", "按能力匹配 Agent",
                     [_list("caps", "c",
                            "能力标签列表 (逗号分隔, 如: wyr/bootstrap,wyr/dht)")],
                     ("min", 0), "❌ 需要指定 --caps 参数或提供能力名称"),
               _leaf("task-send <receiver_did> <message>", "发送 A2A 任务消息",
                     [_text("did", "d", "接收方 DID"),
                      _text("content", "c", "消息内容")],
                     _range(0, 2), "❌ 需要指定 --did 和 --content 参数"),
               _leaf("task-get <task_id>", "获取任务详情",
                     [_text("id", "i", "任务 ID")], _range(0, 1), _NEED_ID),
               _leaf("task-list", "列出任务"),
               _leaf("task-cancel <task_id>", "取消 A2A 任务",
                     [_text("id", "i", "任务 ID")], _range(0, 1), _NEED_ID),
               _leaf("publish", "发布 AgentCard 到网络",
                     [_text("name", None, "Agent 名称"),
                      _text("description", None, "Agent 描述"),
                      _list("caps", None, "能力列表 (逗号分隔)")])),
        _group("topic", "Gossipsub 主题管理", _leaf("list", "列出订阅的主题")),
        _group("ack", "消息确认 (ACK) 管理", _leaf("status", "查看待确认消息")),
    )

    root.add(Cmd("help [command]", "Help about any command",
                 long="Help provides help for any command in the application.\n"
                      f"Simply type {ROOT_NAME} help [path to command] for full details.",
                 handler=True))

    completion = Cmd(
        "completion", "Generate the autocompletion script for the specified shell",
        long=f"Generate the autocompletion script for {ROOT_NAME} for the specified shell.\n"
             "See each sub-command's help for details on how to use the generated script.\n")
    for shell in ("bash", "zsh", "fish", "powershell"):
        first = ("Generate the autocompletion script for powershell."
                 if shell == "powershell" else
                 f"Generate the autocompletion script for the {shell} shell.")
        completion.add(Cmd(
            shell, f"Generate the autocompletion script for {shell}",
            handler=True,
            options=[Opt("no-descriptions", None, "bool",
                         "disable completion descriptions")],
            flags_in_use=(shell != "bash"),
            free_long=True, long_first_line=first))
    root.add(completion)
    return root


TREE = build_tree()


def walk(cmd=None):
    """Every command of the tree, depth first, root included."""
    cmd = cmd or TREE
    yield cmd
    for child in cmd.children:
        yield from walk(child)


def find(path):
    """The command reached by a blank-separated path of command words."""
    cmd = TREE
    words = path.split()
    if words[:1] == [ROOT_NAME]:
        words = words[1:]
    for word in words:
        matches = [c for c in cmd.children if c.name == word]
        if not matches:
            raise KeyError(path)
        cmd = matches[0]
    return cmd


def leaves():
    return [c for c in walk() if c.handler and c.name != "help"
            and (c.parent is None or c.parent.name != "completion")]


def groups():
    return [c for c in TREE.children
            if not c.handler and c.name != "completion"]


# ---------------------------------------------------------------- rendering

def option_lines(opts):
    opts = sorted(opts, key=lambda o: o.long.encode())
    width = max(len(o.left().encode()) for o in opts)
    lines = []
    for opt in opts:
        left = opt.left()
        pad = width - len(left.encode()) + 3
        lines.append(left + " " * pad + opt.help + opt.default_suffix())
    return "\n".join(lines).rstrip()


def usage_text(cmd, with_help=True):
    """Usage text; with_help=False renders it before the help option exists."""
    out = "Usage:"
    if cmd.handler:
        out += "\n  " + cmd.full_use
        if (cmd.flags_in_use and cmd.accepted_options(with_help)
                and "[flags]" not in cmd.use):
            out += " [flags]"
    available = [c for c in cmd.children if c.is_available()]
    if available:
        out += "\n  " + cmd.path + " [command]"
        out += "\n\nAvailable Commands:"
        width = max([11] + [len(c.name) for c in cmd.children])
        listed = [c for c in cmd.children if c.is_available() or c.name == "help"]
        for child in sorted(listed, key=lambda c: c.name.encode()):
            out += "\n  " + child.name.ljust(width) + " " + child.short
    local = cmd.local_options(with_help)
    if local:
        out += "\n\nFlags:\n" + option_lines(local)
    inherited = cmd.inherited_options()
    if inherited:
        out += "\n\nGlobal Flags:\n" + option_lines(inherited)
    if available:
        out += (f'\n\nUse "{cmd.path} [command] --help" for more information '
                "about a command.")
    return out + "\n"


def description(cmd):
    return (cmd.long or cmd.short).rstrip()


def help_text(cmd):
    """The full help text. For the completion shell commands, whose long
    description is only partly fixed, use usage_text and check the rest by
    structure."""
    if cmd.free_long:
        raise ValueError(f"{cmd.path}: description not fixed")
    desc = description(cmd)
    out = desc + "\n\n" if desc else ""
    return out + usage_text(cmd)


# ------------------------------------------------------------ error reports

CANDIDATES = [c.name for c in TREE.children if c.name != "help"]


def levenshtein(a: bytes, b: bytes):
    prev = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        cur = [i]
        for j, cb in enumerate(b, 1):
            cur.append(min(prev[j] + 1, cur[j - 1] + 1,
                           prev[j - 1] + (ca != cb)))
        prev = cur
    return prev[-1]


def suggestions(word: str):
    typed = word.lower().encode()
    found = []
    for name in CANDIDATES:
        low = name.lower().encode()
        if low.startswith(typed) or (abs(len(typed) - len(low)) <= 2
                                     and levenshtein(typed, low) <= 2):
            found.append(name)
    return found


def suggestion_block(names):
    if not names:
        return ""
    return "\n\nDid you mean this?\n" + "".join(f"\t{n}\n" for n in names)


def unknown_command_error(word, names=None):
    if names is None:
        names = suggestions(word)
    return (f"unknown command {go_quote(word)} for {go_quote(ROOT_NAME)}"
            + suggestion_block(names))


def form_a(error):
    """Everything on stderr when the command search fails."""
    return f"Error: {error}\nRun '{ROOT_NAME} --help' for usage.\n{error}\n"


def form_b(cmd, error):
    """Everything on stderr for any other parser failure of a run."""
    return f"Error: {error}\n{usage_text(cmd)}\n{error}\n"


def range_error(lo, hi, n):
    return f"accepts between {lo} and {hi} arg(s), received {n}"


def unknown_help_topic(args):
    return (f"Unknown help topic {go_quote_list(args)}\n"
            + usage_text(TREE, with_help=False))


# ----------------------------------------------------------------- quoting

_ESCAPES = {0x07: "\\a", 0x08: "\\b", 0x0c: "\\f", 0x0a: "\\n", 0x0d: "\\r",
            0x09: "\\t", 0x0b: "\\v", 0x5c: "\\\\"}


def _decode_runes(data: bytes):
    """Yields (rune or None, raw bytes) the way a UTF-8 decoder walks bytes:
    every byte that does not start a valid sequence is one bad rune."""
    i = 0
    while i < len(data):
        for size in (1, 2, 3, 4):
            chunk = data[i:i + size]
            try:
                text = chunk.decode("utf-8")
            except UnicodeDecodeError:
                continue
            if len(text) == 1:
                yield text, chunk
                i += size
                break
        else:
            yield None, data[i:i + 1]
            i += 1


def go_quote(value, quote='"'):
    """Double-quoted text with Go-style escapes (the %q of the parser)."""
    if isinstance(value, str):
        value = value.encode("utf-8", "surrogateescape")
    out = [quote]
    for rune, raw in _decode_runes(value):
        if rune is None:
            out.append(f"\\x{raw[0]:02x}")
            continue
        code = ord(rune)
        if rune == quote:
            out.append("\\" + rune)
        elif code in _ESCAPES:
            out.append(_ESCAPES[code])
        elif rune == " " or (rune.isprintable() and code != 0xfeff):
            out.append(rune)
        elif code < 0x80:
            out.append(f"\\x{code:02x}")
        elif code < 0x10000:
            out.append(f"\\u{code:04x}")
        else:
            out.append(f"\\U{code:08x}")
    out.append(quote)
    return "".join(out)


def go_quote_char(ch):
    return go_quote(ch, quote="'")


def go_quote_list(items):
    """%#q of a list of texts: back-quoted items unless that is impossible."""
    parts = []
    for item in items:
        if "`" in item or any(ord(c) < 0x20 or ord(c) == 0x7f for c in item):
            parts.append(go_quote(item))
        else:
            parts.append("`" + item + "`")
    return "[" + " ".join(parts) + "]"
