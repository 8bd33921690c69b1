#!/usr/bin/env python3
"""Lists the sources that must stay out of the unity batches.

Usage: python3 scripts/unity_clashes.py [build folder, default build/ci]

A unity batch compiles several sources of a target as one file, so two sources that define the same
file-local name (in an anonymous namespace, static, or a namespace-scope constant) clash: a redefinition,
or worse an overload that quietly wins. This reads the batches of a configured build folder, finds such
names by a light scan of the sources (comments, strings and preprocessor lines removed) and prints, per
folder, the files to add to cmake/KdUnityExclusions.cmake. It prints nothing when the batches are clean.
"""
import collections
import os
import re
import sys

import re, sys

KEYWORDS = {'if','for','while','switch','return','sizeof','alignof','decltype','static_assert','operator'}

def strip(text):
    out=[]; i=0; n=len(text)
    while i<n:
        c=text[i]
        if text.startswith('//',i):
            j=text.find('\n',i); i=n if j<0 else j; continue
        if text.startswith('/*',i):
            j=text.find('*/',i+2); i=n if j<0 else j+2; out.append(' '); continue
        if c=='R' and text.startswith('R"',i):
            m=re.match(r'R"([^(]*)\(',text[i:])
            if m:
                end=')'+m.group(1)+'"'; j=text.find(end,i); i=n if j<0 else j+len(end); out.append('""'); continue
        if c in '"\'':
            if c=="'" and i>0 and (text[i-1].isalnum()):  # digit separator 1'000
                i+=1; continue
            j=i+1
            while j<n and text[j]!=c:
                if text[j]=='\\': j+=1
                j+=1
            out.append(c+c); i=j+1; continue
        if c=='#' :  # preprocessor line
            j=i
            while True:
                k=text.find('\n',j)
                if k<0: k=n; break
                if text[k-1]=='\\': j=k+1; continue
                break
            i=k; continue
        out.append(c); i+=1
    return ''.join(out)

def name_of(stmt):
    s=' '.join(stmt.split())
    s=re.sub(r'^template\s*<.*?>\s*','',s)
    if not s: return None
    m=re.match(r'^(?:\[\[\w+\]\]\s*)?(?:static\s+|inline\s+|constexpr\s+|const\s+)*(?:struct|class|union|enum(?:\s+class)?)\s+(\w+)',s)
    if m: return m.group(1)
    m=re.match(r'^using\s+(\w+)\s*=',s)
    if m: return m.group(1)
    if s.startswith(('using ','typedef ','friend ','extern ','namespace ')): 
        m=re.match(r'^typedef .*?(\w+)\s*$',s)
        return m.group(1) if m and s.startswith('typedef') else None
    # strip template args to find the name before ( or = or [ or {
    t=s
    for _ in range(5): t=re.sub(r'<[^<>]*>','',t)
    m=re.match(r'^(.*?)(\(|=|\[|\{|$)',t)
    head=m.group(1).strip()
    ids=re.findall(r'[A-Za-z_]\w*|::|~',head)
    if not ids: return None
    nm=ids[-1]
    if nm in KEYWORDS or nm=='::' : return None
    if len(ids)>=2 and ids[-2]=='::': return None  # qualified: defines a member elsewhere
    if 'operator' in ids: return None
    if re.match(r'^[A-Z][A-Z0-9_]+$',nm): return None  # a macro
    if len(ids)==1 and m.group(2)=='(' : return None  # a macro call or constructor-like
    return nm

def locals_of(path):
    text=strip(open(path,encoding='utf-8',errors='replace').read())
    stack=[]  # kinds: 'ns','anon','other'
    names=set(); stmt=[]
    def scope():
        if any(k=='other' for k in stack): return None
        if 'anon' in stack: return 'anon'
        return 'ns'
    i=0
    for c in text:
        if c=='{':
            prefix=''.join(stmt).strip()
            sc=scope()
            if sc is not None:
                m=re.search(r'(?:^|\s)namespace\s*([\w:]*)\s*$',prefix)
                if m:
                    stack.append('anon' if not m.group(1) else 'ns'); stmt=[]; continue
                if re.search(r'extern\s*""\s*$',prefix):
                    stack.append('ns'); stmt=[]; continue
                nm=name_of(prefix)
                if nm and (sc=='anon' or re.match(r'^(static|constexpr|const)\b',prefix)):
                    if not (sc=='ns' and re.match(r'^const\b',prefix) and '(' in prefix): names.add(nm)
            stack.append('other'); stmt=[]; continue
        if c=='}':
            if stack: stack.pop()
            stmt=[]; continue
        if c==';':
            prefix=''.join(stmt).strip(); stmt=[]
            sc=scope()
            if sc is None: continue
            m=re.match(r'^using\s+namespace\s+([\w:]+)$',' '.join(prefix.split()))
            if m:
                if m.group(1) not in ('kd','std') and not m.group(1).startswith('std::'):
                    names.add('using namespace '+m.group(1))
                continue
            nm=name_of(prefix)
            if not nm: continue
            if sc=='anon' or re.match(r'^(static|constexpr|const)\b',prefix):
                # a declaration without body of a function in anon ns still clashes; keep
                names.add(nm)
            continue
        stmt.append(c)
    return names


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'build', 'ci'))
    targets=collections.defaultdict(list)
    ninja=open(build+'/build.ninja').read()
    live=sorted(set(re.findall(r'(\S*/Unity/unity_\d+_cxx\.cxx)', ninja)))
    for u in live:
        u=u.replace('$:',':')
        if not os.path.isabs(u): u=os.path.join(build,u)
        rel=os.path.relpath(u,build)
        m=re.match(r'(.*)/CMakeFiles/([^/]+)\.dir/Unity/unity_(\d+)_cxx\.cxx',rel)
        if not m: m=re.match(r'()CMakeFiles/([^/]+)\.dir/Unity/unity_(\d+)_cxx\.cxx',rel)
        d,t,n=m.groups()
        for line in open(u):
            mm=re.match(r'#include "(.*)"',line)
            if mm and mm.group(1).endswith('.cpp') and '_autogen' not in mm.group(1):
                targets[(d,t)].append((int(n),mm.group(1)))
    excl=collections.defaultdict(set)
    for (d,t),files in targets.items():
        files=list(dict.fromkeys(f for _,f in sorted(files,key=lambda x:x[0])))
        files=[f for f in files if os.path.exists(f)]
        found={f: locals_of(f) for f in files}
        # A using-directive at namespace scope reaches into the sources after it in a batch: only the
        # most common one of the target stays in the batches.
        directives=collections.Counter(n for f in files for n in found[f] if n.startswith('using namespace '))
        allowed=directives.most_common(1)[0][0] if directives else None
        kept=set()
        for f in files:
            names={n for n in found[f] if not n.startswith('using namespace ')}
            foreign={n for n in found[f] if n.startswith('using namespace ') and n!=allowed}
            if names & kept or foreign:
                excl[d].add((os.path.relpath(f, os.path.join(root,d)), t, ', '.join(sorted((names&kept)|foreign)[:4])))
            else:
                kept|=names
    for d in sorted(excl):
        print(d)
        for f,t,why in sorted(excl[d]): print('   ',f,'|',t,'|',why)



if __name__ == '__main__':
    main()
